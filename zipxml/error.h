#pragma once

// The one error of the zip and XML layer, and its messages. The layer reads
// Office Open XML packages for two libraries, the workbooks (workbook/) and
// the Word documents (docx/); each names its files in its own words
// (Wording), so that a damaged document is not called a workbook.

#include <QString>

#include "basics/error.h"

namespace zipxml {

/// A file that cannot be read or written, a damaged or hostile package.
/// Carries a message for the user in Chinese; what() holds the same text as
/// UTF-8.
class Error : public basics::Error {
public:
    using basics::Error::Error;
};

/// How a library names its files in messages (UTF-8 literals).
struct Wording {
    const char* document;          ///< the kind of file: "工作簿", "Word文档"
    const char* valid;             ///< what a good one is: "有效的Excel工作簿"
    const char* oversizedText;     ///< a single text run past kMaxToken
    const char* contentEndsEarly;  ///< the input ends inside the content (a row, a paragraph)
};

/// The short name of the file for messages.
QString displayName(const QString& path);

/// "文件“<path>”不存在".
Error fileMissing(const QString& path);

/// "<document>“<name>”已损坏或不是<valid>", followed by `why` in brackets
/// when given.
Error damaged(const Wording& words, const QString& path, const QString& why = QString());

/// "<document>内容格式错误(<what>)": XML that breaks the rules.
Error malformed(const Wording& words, const char* what);

/// What was being read when the input ended.
enum class Unfinished {
    Markup,   // a tag or a run of text (the XML itself)
    Content,  // the content the library reads (a worksheet's rows, a paragraph)
};
/// The error for input that ends before what is being read is complete:
/// "<document>内容格式错误(文件提前结束)" inside markup, the wording's
/// contentEndsEarly inside the content.
Error endsEarly(const Wording& words, Unfinished what);

/// XML with a document type declaration, refused so that no entity can expand.
Error doctypeRefused(const Wording& words);

/// The archive at `path` could not be written; `why` is libzip's reason.
Error cannotWrite(const Wording& words, const QString& path, const QString& why);

}  // namespace zipxml
