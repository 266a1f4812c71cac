#pragma once

#include <QString>

// A tool tip takes a text that merely looks like markup for rich text; a
// name from a peer, a lobby or the settings goes through this instead, so
// that it is shown exactly as it is, line breaks and all.
[[nodiscard]] inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return u"<p style='white-space:pre'>" + text.toHtmlEscaped() + u"</p>";
}
