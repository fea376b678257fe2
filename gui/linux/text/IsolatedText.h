#pragma once

#include <QString>

// A text chosen elsewhere (a computer name, an e-mail address, another account's device name)
// made safe to put beside the application's own words: its explicit direction controls and
// marks are dropped and it is wrapped in a first-strong isolate, so it keeps its own direction
// and cannot reorder the text around it. It becomes one line: each line end in it (a carriage
// return and line feed count as one) becomes a space, as an isolate cannot reach past a line end
// and a place of one line cannot show two. The empty text stays empty.
QString isolatedText(const QString& outside);

// The same for a text of several lines: each line isolated on its own, so that no line can
// change the direction of the next one. Lines end where isolatedText puts its spaces; they are
// joined by line feeds.
QString isolatedLines(const QString& outside);

// A line cut out of an isolated text: it closes the isolates left open at its end
// (withIsolatesClosed) and the next line opens them again (isolatesReopened, from the text before it).
int openIsolates(const QString& text);
QString withIsolatesClosed(const QString& text);
QString isolatesReopened(const QString& before);
