#pragma once

#include <QString>

// Release notes come from the content server and are shown as rich text. Before the toolkit
// lays them out they are rebuilt here: only a few formatting tags, without attributes, pass
// as tags, and no deeper than kMaxDepth; every other tag, and any tag past that depth, is
// shown as the text it is. Images and style sheets are never loaded, and the layout work
// stays small whatever the server sent. Notes longer than kMaxChars are shown as plain text,
// cut to that length. Control and direction characters are left out, as in every text
// from outside (see PlainText).
class NotesSanitiser
{
public:
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxChars = 20000;

    enum Links {
        NoLinks,      // a link is text
        KeepWebLinks, // a link to an http or https address stays a link, with that address only
    };

    // Rich text that is safe to lay out; line feeds become line breaks.
    static QString richText(const QString& notes, Links links = NoLinks);
};
