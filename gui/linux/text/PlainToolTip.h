#pragma once

#include <QString>

// A tooltip that shows its text exactly as it stands, lines and blanks kept. Qt reads a tooltip
// that looks like HTML as rich text (bold, links, tables, pictures loaded from local paths), so
// the text is escaped and handed over as rich text that holds nothing but it. The empty text
// stays empty: no tooltip.
QString plainToolTip(const QString& text);
