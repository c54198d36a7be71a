#pragma once

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

// The pictures a label lays out: a label that read its text as markup holds them in the
// document it made for it. A label showing plain text has none, whatever its text says.
inline int labelPictures(const QLabel& label)
{
    int count = 0;
    for (const QTextDocument* doc : label.findChildren<QTextDocument*>())
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto f = b.begin(); !f.atEnd(); ++f)
                count += f.fragment().charFormat().isImageFormat() ? 1 : 0;
    return count;
}
