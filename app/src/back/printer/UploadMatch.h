#pragma once

#include "back/PrintFileDigest.h"

#include "UploadCheck.h"

#include <QCryptographicHash>

// The upload's side of a print file's check: the bytes the upload is about to send, digested
// as they go, against those the check read.
class UploadMatch : public com::UploadCheck
{
public:
    explicit UploadMatch(const PrintFileDigest& checked) : m_checked(checked) {}

    int64_t size() const override { return m_checked.bytes; }
    void add(const char* data, int length) override;
    bool same() const override;
    void restart() override;

private:
    PrintFileDigest m_checked;
    QCryptographicHash m_sent{PrintFileDigest::kAlgorithm};
    qint64 m_sentBytes = 0;
};
