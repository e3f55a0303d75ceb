# Qt's headers take most of each file's compile time. The tests and
# benchmarks reuse one of two shared precompiled headers (with or without the
# widgets), so that Qt is parsed twice per build, not once per test; the
# libraries are built as a few unity files each instead (qbank_unity), which
# parses Qt once per batch of files.
set(QBANK_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QObject> <QRegularExpression> <QSet> <QString> <QStringList> <QVariant>
  <algorithm> <functional> <map> <memory> <optional> <string> <vector>)
set(QBANK_PCH_GUI ${QBANK_PCH_CORE} <QtGui/QtGui>)
set(QBANK_PCH_WIDGETS ${QBANK_PCH_GUI} <QtWidgets/QtWidgets>)

# qbank_unity(<target>): the library's files compiled in batches.
function(qbank_unity target)
  if(QBANK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a unity file every source is an included file, so GCC takes a class
    # holding a type of its file's anonymous namespace for one a header
    # would share between files; it is not.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qbank_reuse_precompiled(<target> CORE|WIDGETS): the shared header of the
# tests and benchmarks; its carrier is made at the first use.
function(qbank_reuse_precompiled target kind)
  if(NOT QBANK_PCH)
    return()
  endif()
  string(TOLOWER "qbank_pch_${kind}" carrier)
  if(NOT TARGET ${carrier})
    file(WRITE ${CMAKE_BINARY_DIR}/${carrier}.cpp "// carries the shared precompiled header\n")
    add_library(${carrier} STATIC ${CMAKE_BINARY_DIR}/${carrier}.cpp)
    # Not Qt6::Test: its definitions name each test's own folder, and a
    # header precompiled under other definitions is not used.
    if(kind STREQUAL "WIDGETS")
      target_link_libraries(${carrier} PRIVATE Qt6::Widgets)
    else()
      target_link_libraries(${carrier} PRIVATE Qt6::Core)
    endif()
    target_precompile_headers(${carrier} PRIVATE ${QBANK_PCH_${kind}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${carrier})
endfunction()
