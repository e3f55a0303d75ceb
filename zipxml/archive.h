#pragma once

// A zip archive (an xlsx workbook, a .docx document) through libzip: entries
// are read whole or streamed, each refused once it unpacks beyond the limit
// its reader gives (zip bombs); changes reach the file only through commit().

#include <QString>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "zipxml/error.h"
#include "zipxml/xmlpull.h"

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace zipxml {

/// A zip archive opened for reading, for updating in place, or created anew.
/// Updating and creating write through a part file (see partfile.h). Not
/// copyable.
class Zip {
public:
    enum class Mode {
        Read,     // the archive must exist
        Update,   // the archive must exist; changes are written by commit()
        Create,   // no file may exist at the path; commit() writes the archive
        Replace,  // commit() writes a new archive that then takes the place of
                  // whatever file is at the path (nothing of it is read)
    };

    /// Opens the archive at `path`; messages name it in `words` (which must
    /// outlive the archive). Throws Error for a missing, damaged or
    /// unreadable archive (Read, Update) or one that cannot be created.
    Zip(const QString& path, Mode mode, const Wording& words);
    /// Closes the archive; changes not committed are dropped.
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    zip_t* handle() const { return m_zip; }
    const QString& path() const { return m_path; }
    const Wording& wording() const { return *m_words; }
    /// Index of the entry `name` (compared without letter case), if any.
    std::optional<std::uint64_t> find(const std::string& name) const;
    /// The whole unpacked entry; refuses one larger than `limit`.
    std::string readAll(std::uint64_t index, std::int64_t limit) const;

    /// Adds the entry `name`, or replaces the entry of that name, with `data`.
    /// libzip reads `data` only in commit(): it must stay unchanged until then.
    void add(const char* name, std::string_view data);
    /// Replaces entry `index` with `data`, which must stay unchanged until commit().
    void replace(std::uint64_t index, std::string_view data);
    /// Replaces entry `index` with the content of `file`, read from its
    /// current position in commit(), and compressed at the fastest level.
    /// Takes the file over, also when it throws; a null file is an error.
    void replaceWithFile(std::uint64_t index, std::FILE* file);
    /// Removes entry `index`.
    void remove(std::uint64_t index);
    /// Writes the changes back and closes the archive. Throws Error.
    void commit();

private:
    [[noreturn]] void failToWrite() const;

    const Wording* m_words;
    zip_t* m_zip = nullptr;
    QString m_path;
    Mode m_mode;
};

/// One archive entry unpacked as it is read, refused once it passes `limit`:
/// the size the archive declares may lie, what counts is what unpacks.
class ZipStream : public ByteSource {
public:
    /// Opens entry `index` of `zip`. Throws Error for a damaged entry or one
    /// that declares more than `limit` bytes.
    ZipStream(const Zip& zip, std::uint64_t index, std::int64_t limit);
    ~ZipStream() override;
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    std::size_t read(char* buffer, std::size_t max) override;
    /// The size the archive declares, 0 when it declares none.
    std::int64_t unpackedSize() const { return m_declared; }
    /// Closes the entry; read() returns 0 from then on.
    void close();

private:
    zip_file_t* m_file = nullptr;
    std::int64_t m_limit;
    std::int64_t m_read = 0;
    std::int64_t m_declared = 0;
    std::string m_name;
    QString m_path;
    const Wording* m_words;
};

}  // namespace zipxml
