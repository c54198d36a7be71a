#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <vector>

// One entry of a test catalogue: the context and English source a text is looked up by,
// and its translation.
struct Translation
{
    const char* context;
    const char* source;
    const char* text;
};

// Language files made the way translators make them: a catalogue source compiled by
// the toolkit's lrelease, whose path the test program gets as CW_LRELEASE.
class LanguageFiles
{
public:
    QString dir() const { return m_dir.path(); }

    void write(const QString& code, const std::vector<Translation>& rows) const
    {
        const QString ts = m_dir.filePath(code + ".ts");
        QFile file(ts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QXmlStreamWriter xml(&file);
        xml.writeStartDocument();
        xml.writeDTD("<!DOCTYPE TS>");
        xml.writeStartElement("TS");
        xml.writeAttribute("version", "2.1");
        xml.writeAttribute("language", code);
        for (const Translation& row : rows) {
            xml.writeStartElement("context");
            xml.writeTextElement("name", row.context);
            xml.writeStartElement("message");
            xml.writeTextElement("source", QString::fromUtf8(row.source));
            xml.writeTextElement("translation", QString::fromUtf8(row.text));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        file.close();
        QProcess lrelease;
        lrelease.start(CW_LRELEASE, {ts, "-qm", m_dir.filePath("language_" + code + ".qm")});
        ASSERT_TRUE(lrelease.waitForFinished(-1));
        ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();
    }

    void writeRaw(const QString& code, const QByteArray& bytes) const
    {
        QFile file(m_dir.filePath("language_" + code + ".qm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};
