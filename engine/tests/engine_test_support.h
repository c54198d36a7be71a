#ifndef ENGINE_TEST_SUPPORT_H
#define ENGINE_TEST_SUPPORT_H

#include "front/PrintTimeEstimator.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

namespace engine_test {

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Sets an environment variable, for this process and the programs started, while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ at every position, so a shifted or dropped block shows.
inline QByteArray patternBytes(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// The estimate the document layer would give, chosen by the test.
class StubEstimator : public engine::PrintTimeEstimator {
public:
    int getPrintTimeAndMaterial(const QString& gcodePath, float extruderSwitchTime,
                                float& minutes, float& right, float& left) override
    {
        seenPath = gcodePath;
        seenSwitchTime = extruderSwitchTime;
        if (throws)
            throw std::runtime_error("estimate failed");
        minutes = this->minutes;
        right = this->right;
        left = this->left;
        return result;
    }

    float minutes = 0.0f;
    float right = 0.0f;
    float left = 0.0f;
    int result = 0;
    bool throws = false;
    QString seenPath;
    float seenSwitchTime = -1.0f;
};

} // namespace engine_test

#endif
