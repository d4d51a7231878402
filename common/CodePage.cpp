/*
 * Converts between UTF-16 and single-byte text through a pair of lookup tables that are filled by
 * asking iconv about one byte at a time. A finished table is never changed; g_lock guards the
 * pointer to it, not its contents. Each conversion takes its own reference at the start, so a
 * change of code page in another thread affects later calls and not the one running.
 */
#include "CodePage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace codepage {
namespace {

struct Table
{
    QByteArray name;
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, unsigned char> fromUnicode;
};

std::shared_ptr<const Table> BuildTable(const QByteArray &name)
{
    // UTF-16LE is named with its byte order so that iconv writes no byte order mark, and one
    // character is exactly 2 bytes.
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto table = std::make_shared<Table>();
    table->name = name;
    for (int b = 0; b < 256; ++b) {
        // Returns the converter to its initial state, so that no byte is affected by the one
        // before it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        char *inPtr = &in;
        size_t inLeft = 1;
        char out[8];
        char *outPtr = out;
        size_t outLeft = sizeof(out);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) && errno == EINVAL) {
            iconv_close(cd);
            return nullptr; // a lead byte of a multi-byte code page
        }
        const size_t produced = sizeof(out) - outLeft;
        // This value stays when iconv rejects the byte as undefined: byte 0x81 then becomes
        // U+0081.
        char16_t ch = static_cast<char16_t>(b);
        if (rc != static_cast<size_t>(-1) && produced == 2) {
            ch = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                       (static_cast<unsigned char>(out[1]) << 8));
        } else if (rc != static_cast<size_t>(-1) && produced > 2) {
            iconv_close(cd);
            return nullptr; // not a single-byte code page
        }
        table->toUnicode[static_cast<size_t>(b)] = ch;
    }
    iconv_close(cd);
    // Going down from 255 lets the lowest byte win when several map to the same character.
    for (int b = 255; b >= 0; --b)
        table->fromUnicode[table->toUnicode[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);
    return table;
}

std::mutex g_lock;
std::shared_ptr<const Table> g_table;

std::shared_ptr<const Table> Current()
{
    std::lock_guard guard(g_lock);
    if (!g_table)
        g_table = BuildTable("WINDOWS-1250");
    return g_table;
}

} // namespace

bool SetAnsiCodePage(const QByteArray &name)
{
    // The table is built before the lock is taken, so other threads do not wait for iconv and a
    // failure leaves the current table in place.
    auto table = BuildTable(name);
    if (!table)
        return false;
    std::lock_guard guard(g_lock);
    g_table = std::move(table);
    return true;
}

QByteArray AnsiCodePage()
{
    return Current()->name;
}

QString FromAnsi(const QByteArray &bytes)
{
    const auto table = Current();
    QString result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\0')
            break;
        result.append(QChar(table->toUnicode[static_cast<unsigned char>(c)]));
    }
    return result;
}

bool TryToAnsi(const QString &text, QByteArray &out)
{
    const auto table = Current();
    QByteArray result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const auto it = table->fromUnicode.find(ch.unicode());
        if (it == table->fromUnicode.end())
            return false;
        result.append(static_cast<char>(it->second));
    }
    // out is assigned at the very end, so a failed call leaves it untouched.
    out = result;
    return true;
}

qsizetype FirstUnwritableChar(const QString &text)
{
    const auto table = Current();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is a surrogate pair with no entry in the table, so
        // the index is that of its first half.
        if (table->fromUnicode.find(text.at(i).unicode()) == table->fromUnicode.end())
            return i;
    }
    return -1;
}

QByteArray ToAnsi(const QString &text)
{
    const auto table = Current();
    QByteArray result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const auto it = table->fromUnicode.find(ch.unicode());
        result.append(it == table->fromUnicode.end() ? '?' : static_cast<char>(it->second));
    }
    return result;
}

} // namespace codepage
