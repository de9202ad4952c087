#pragma once
// Text in a table's code page and back. The conversions are the system's own (iconv on POSIX
// systems, the code page functions on Windows), looked up once per code page; a single-byte
// code page is held as a table, so that a record scan calls neither. Private to engine/paradox.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace engine::paradox {

// Converts between one code page and Unicode. Unmappable characters are an error in both
// directions, never a silent '?'.
class TextCodec
{
public:
    // Throws engine::Error naming the code page when the system cannot convert it.
    explicit TextCodec(int codePage);
    ~TextCodec();
    TextCodec(const TextCodec &) = delete;
    TextCodec &operator=(const TextCodec &) = delete;

    int codePage() const { return m_codePage; }
    // Throws engine::Error quoting the offending byte.
    QString decode(QByteArrayView bytes) const;
    // Throws engine::Error quoting the character the code page cannot hold.
    QByteArray encode(const QString &text) const;

private:
    struct Impl;
    int m_codePage;
    std::unique_ptr<Impl> d;
};

} // namespace engine::paradox
