/*
 * Builds the error that keeps its message both as text and as UTF-8 for what().
 */
#include "foundation/platform/Errors.h"

namespace tsubomi {

// m_utf8 is built from m_message after the move, which relies on m_message being declared first.
TsubomiError::TsubomiError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString messageOf(const std::exception& e)
{
    if (auto* t = dynamic_cast<const TsubomiError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

} // namespace tsubomi
