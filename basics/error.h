#pragma once

#include <QString>
#include <stdexcept>

namespace basics {

/// The base of the libraries' errors (store::DbError, zipxml::Error and the
/// workbooks' and Word documents' errors, paper::Error, the authoring
/// logic's errors): a message for the user in Chinese, which what() holds as
/// UTF-8. A window shows message(); code that only reports an error catches
/// this class.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace basics
