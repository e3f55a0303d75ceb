#pragma once

// The zip and XML layer (zipxml/) as the workbook library uses it: its
// wording for workbooks and its unpack limits. Internal to the workbook
// library.

#include <cstdint>

#include "workbook/errors.h"
#include "zipxml/archive.h"
#include "zipxml/package.h"
#include "zipxml/xmlpull.h"

namespace workbook::detail {

using zipxml::appendUtf8;
using zipxml::ByteSource;
using zipxml::child;
using zipxml::endsWith;
using zipxml::folderOf;
using zipxml::loadXml;
using zipxml::localName;
using zipxml::mainDocumentPart;
using zipxml::readRelationships;
using zipxml::Relationship;
using zipxml::relationshipsOf;
using zipxml::resolveTarget;
using zipxml::Unfinished;
using zipxml::XmlPull;
using zipxml::Zip;
using zipxml::ZipStream;

/// How the layer names a workbook in its messages.
inline constexpr zipxml::Wording kWorkbookWords{
    "工作簿",
    "有效的Excel工作簿",
    "工作簿中的单元格内容过大,已拒绝读取",
    "工作表已损坏(文件提前结束)",
};

/// Largest unpacked size of a worksheet streamed from the archive.
constexpr std::int64_t kMaxStreamedPart = std::int64_t(2) << 30;
/// Largest unpacked size of the shared string table (held in memory).
constexpr std::int64_t kMaxSharedStrings = std::int64_t(512) << 20;
/// Largest unpacked size of a part read whole (workbook, relationships,
/// styles, calculation chain).
constexpr std::int64_t kMaxSmallPart = std::int64_t(64) << 20;

}  // namespace workbook::detail
