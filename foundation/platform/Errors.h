#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tsubomi {

/// A failure that carries the Japanese message shown to the user by the handler of the action.
class TsubomiError : public std::exception
{
public:
    explicit TsubomiError(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// Unwinds an action without any message (the user declined, or chose "中止" in a retry box).
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "silent abort"; }
};

/// The message of any exception, as the standard error box shows it.
QString messageOf(const std::exception& e);

} // namespace tsubomi
