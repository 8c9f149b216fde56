#include "SmsPdu.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tavsms::SmsPdu {

namespace {

constexpr quint8 kEscape = 0x1B;
constexpr int kSingleSeptets = 160;
constexpr int kSeptetsPerPart = 153; // 160 less the 7 septets of the concatenation header
constexpr int kSingleUnits = 70;
constexpr int kUnitsPerPart = 67; // 140 octets less the 6 of the header, in UTF-16 units
constexpr int kMaxAddressDigits = 20;

// Relative validity period 0xAA: (170 - 166) days = 4 days; long enough to
// ride out a phone switched off over a weekend.
constexpr quint8 kValidityFourDays = 0xAA;

// The service centre a listed DELIVER names; any plausible international
// number does, nobody routes by it.
constexpr quint8 kListedServiceCentre[] = {0x07, 0x91, 0x19, 0x89, 0x54, 0x80, 0x07, 0x10}; // +919845087001

// The default alphabet, septet by septet.
constexpr std::array<char16_t, 128> kDefault = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ', u' ', u'Æ', u'æ', u'ß', u'É',
    u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'¡', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§',
    u'¿', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

struct Extension
{
    quint8 septet;
    char16_t ch;
};
// The extension table: reached through ESC, two septets each.
constexpr std::array<Extension, 10> kExtension = {{
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'€'},
}};

// Character to septet: the code, 0x100 | code for the extension table, -1
// for none. Everything in either table is below U+0400 except the euro.
constexpr int kNone = -1;
constexpr int kExtFlag = 0x100;
struct SeptetMap
{
    std::array<qint16, 0x400> low{};
    constexpr SeptetMap()
    {
        for (auto &v : low)
            v = kNone;
        for (int i = 0; i < 128; ++i)
            if (i != kEscape)
                low[kDefault[i]] = qint16(i);
        for (const auto &e : kExtension)
            if (e.ch < 0x400)
                low[e.ch] = qint16(kExtFlag | e.septet);
    }
    int operator()(char16_t c) const
    {
        if (c < 0x400)
            return low[c];
        return c == u'€' ? kExtFlag | 0x65 : kNone;
    }
};
constexpr SeptetMap kSeptetOf;

// The text ready to cut into parts: septets (an extension character as
// ESC and its code) or UTF-16 units.
struct Prepared
{
    Coding coding = Coding::Gsm7;
    std::vector<quint8> septets;
    int characters = 0;
};

Prepared prepare(const QString &text)
{
    Prepared p;
    p.septets.reserve(text.size() + 8);
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int s = kSeptetOf(u[i]);
        if (s == kNone) {
            p.coding = Coding::Ucs2;
            p.septets.clear();
            break;
        }
        if (s & kExtFlag) {
            p.septets.push_back(kEscape);
            p.septets.push_back(quint8(s & 0x7F));
        } else {
            p.septets.push_back(quint8(s));
        }
    }
    if (p.coding == Coding::Gsm7) {
        p.characters = int(n);
        return p;
    }
    int pairs = 0;
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (QChar::isHighSurrogate(u[i]) && QChar::isLowSurrogate(u[i + 1])) {
            ++pairs;
            ++i;
        }
    p.characters = int(n - pairs);
    return p;
}

struct Span
{
    int begin;
    int end;
};

// Cuts units into parts without splitting an ESC pair or a surrogate pair;
// stops once there are more parts than may go.
std::vector<Span> cut(const Prepared &p, const QString &text)
{
    const bool gsm = p.coding == Coding::Gsm7;
    const int n = gsm ? int(p.septets.size()) : int(text.size());
    if (n <= (gsm ? kSingleSeptets : kSingleUnits))
        return {{0, n}};
    const int size = gsm ? kSeptetsPerPart : kUnitsPerPart;
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    std::vector<Span> spans;
    int begin = 0;
    while (begin < n && int(spans.size()) <= kMaxParts) {
        int end = std::min(begin + size, n);
        if (end < n) {
            // The second septet of a pair is never ESC, so a part ending on
            // ESC would split the pair.
            if (gsm ? p.septets[end - 1] == kEscape
                    : QChar::isHighSurrogate(u[end - 1]) && QChar::isLowSurrogate(u[end]))
                --end;
        }
        spans.push_back({begin, end});
        begin = end;
    }
    return spans;
}

// --- writing -----------------------------------------------------------

// One PDU's octets; the longest (a DELIVER with a full part) is 172.
class Octets
{
public:
    void put(quint8 v) { m_bytes[m_size++] = v; }
    void put(const quint8 *v, int n)
    {
        std::copy(v, v + n, m_bytes.begin() + m_size);
        m_size += n;
    }
    // Room for n octets to be or-ed in, zeroed.
    quint8 *grow(int n)
    {
        quint8 *at = m_bytes.data() + m_size;
        std::fill(at, at + n, 0);
        m_size += n;
        return at;
    }
    int size() const { return m_size; }

    QByteArray hex() const
    {
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        QByteArray out(m_size * 2, Qt::Uninitialized);
        char *o = out.data();
        for (int i = 0; i < m_size; ++i) {
            *o++ = kHexDigits[m_bytes[i] >> 4];
            *o++ = kHexDigits[m_bytes[i] & 0xF];
        }
        return out;
    }

private:
    std::array<quint8, 192> m_bytes;
    int m_size = 0;
};

// Packs septets into zeroed octets, the first at septet position startSeptet.
void packSeptets(quint8 *buf, int startSeptet, const quint8 *septets, int count)
{
    for (int i = 0; i < count; ++i) {
        const int bit = (startSeptet + i) * 7;
        const int at = bit / 8;
        const int shift = bit % 8;
        buf[at] |= quint8(septets[i] << shift);
        if (shift > 1)
            buf[at + 1] |= quint8(septets[i] >> (8 - shift));
    }
}

// An address field ready to write: length, type and value octets.
struct Address
{
    quint8 length = 0; // semi-octets
    quint8 type = 0x81;
    int octets = 0;
    std::array<quint8, 10> value{};
};

std::optional<Address> numericAddress(const QString &number)
{
    Address a;
    bool first = true;
    int digits = 0;
    for (const QChar c : number) {
        if (first && c == QLatin1Char('+'))
            a.type = 0x91;
        if (!c.isSpace())
            first = false;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        if (++digits > kMaxAddressDigits)
            return std::nullopt;
        // Semi-octets: the first digit of each pair in the low nibble.
        const int d = c.unicode() - '0';
        if (digits % 2)
            a.value[digits / 2] = quint8(0xF0 | d);
        else
            a.value[digits / 2 - 1] = quint8((a.value[digits / 2 - 1] & 0x0F) | d << 4);
    }
    if (digits == 0)
        return std::nullopt;
    a.length = quint8(digits);
    a.octets = (digits + 1) / 2;
    return a;
}

bool isNumber(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() && t[i].unicode() < 128) && !(i == 0 && t[i] == QLatin1Char('+')))
            return false;
    return t != QStringLiteral("+");
}

// A name in the 7-bit alphabet; the address value holds 10 octets, 11 septets.
std::optional<Address> alphanumericAddress(const QString &name)
{
    const Prepared p = prepare(name);
    if (p.coding != Coding::Gsm7 || p.septets.empty() || p.septets.size() > 11)
        return std::nullopt;
    Address a;
    a.type = 0xD0;
    const int septets = int(p.septets.size());
    a.octets = (septets * 7 + 7) / 8;
    packSeptets(a.value.data(), 0, p.septets.data(), septets);
    a.length = quint8((septets * 7 + 3) / 4);
    return a;
}

void putAddress(Octets &out, const Address &a)
{
    out.put(a.length);
    out.put(a.type);
    out.put(a.value.data(), a.octets);
}

// Writes UDL and the user data of one part, with the concatenation header when there are several.
void putUserData(Octets &out, const Prepared &p, const QString &text, Span span, bool concatenated,
                 quint8 reference, int total, int sequence)
{
    const quint8 header[] = {0x05, 0x00, 0x03, reference, quint8(total), quint8(sequence)};
    const int headerOctets = concatenated ? int(sizeof header) : 0;
    const int count = span.end - span.begin;
    if (p.coding == Coding::Gsm7) {
        // The text starts on the septet boundary after the header.
        const int start = (headerOctets * 8 + 6) / 7;
        const int udl = start + count;
        out.put(quint8(udl));
        quint8 *ud = out.grow((udl * 7 + 7) / 8);
        std::copy(header, header + headerOctets, ud);
        packSeptets(ud, start, p.septets.data() + span.begin, count);
    } else {
        out.put(quint8(headerOctets + count * 2));
        out.put(header, headerOctets);
        const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
        for (int i = span.begin; i < span.end; ++i) {
            out.put(quint8(u[i] >> 8));
            out.put(quint8(u[i] & 0xFF));
        }
    }
}

int bcd(int v)
{
    return (v / 10) | ((v % 10) << 4);
}

std::array<quint8, 7> timestampOctets(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    // Asking a local time for its offset is slow; ask once.
    const int offset = t.offsetFromUtc();
    const QDateTime fixed = t.toOffsetFromUtc(offset);
    const QDate d = fixed.date();
    const QTime tm = fixed.time();
    const int quarters = offset / 900;
    int zone = bcd(std::min(std::abs(quarters), 79));
    if (quarters < 0)
        zone |= 0x08; // the sign sits in the tens digit, which is the low nibble
    return {quint8(bcd(d.year() % 100)), quint8(bcd(d.month())), quint8(bcd(d.day())), quint8(bcd(tm.hour())),
            quint8(bcd(tm.minute())), quint8(bcd(tm.second())), quint8(zone)};
}

// --- reading -----------------------------------------------------------

// Hex digit values; -1 for anything else.
constexpr std::array<qint8, 256> kHexValue = [] {
    std::array<qint8, 256> v{};
    v.fill(-1);
    for (int i = 0; i < 10; ++i)
        v['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i) {
        v['A' + i] = qint8(10 + i);
        v['a' + i] = qint8(10 + i);
    }
    return v;
}();

class Reader
{
public:
    explicit Reader(std::vector<quint8> bytes) : m_bytes(std::move(bytes)) {}

    bool has(int n) const { return n >= 0 && m_pos + n <= int(m_bytes.size()); }
    quint8 take() { return m_bytes[m_pos++]; }
    const quint8 *here() const { return m_bytes.data() + m_pos; }
    void skip(int n) { m_pos += n; }

private:
    std::vector<quint8> m_bytes;
    int m_pos = 0;
};

std::optional<std::vector<quint8>> fromHex(const QByteArray &hex, QString *error)
{
    const QByteArray t = hex.trimmed();
    if (t.size() % 2 != 0) {
        if (error)
            *error = QStringLiteral("odd number of hex digits");
        return std::nullopt;
    }
    std::vector<quint8> bytes(t.size() / 2);
    for (qsizetype i = 0; i < t.size(); i += 2) {
        const int hi = kHexValue[quint8(t[i])];
        const int lo = kHexValue[quint8(t[i + 1])];
        if (hi < 0 || lo < 0) {
            if (error)
                *error = QStringLiteral("not a hex digit at %1").arg(i + (hi < 0 ? 0 : 1));
            return std::nullopt;
        }
        bytes[i / 2] = quint8(hi << 4 | lo);
    }
    return bytes;
}

quint8 septetAt(const quint8 *data, int index)
{
    const int bit = index * 7;
    const int at = bit / 8;
    const int shift = bit % 8;
    int v = data[at] >> shift;
    if (shift > 1)
        v |= data[at + 1] << (8 - shift);
    return quint8(v & 0x7F);
}

// Septets to text; an unknown extension code reads as its default
// character, and ESC with nothing after it as a space.
QString septetsToText(const quint8 *data, int first, int count)
{
    QString out(count, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = o;
    for (int i = 0; i < count; ++i) {
        const quint8 s = septetAt(data, first + i);
        if (s != kEscape) {
            *o++ = kDefault[s];
            continue;
        }
        if (++i == count) {
            *o++ = u' ';
            break;
        }
        const quint8 e = septetAt(data, first + i);
        char16_t c = e == kEscape ? u' ' : kDefault[e];
        for (const auto &x : kExtension)
            if (x.septet == e)
                c = x.ch;
        *o++ = c;
    }
    out.truncate(o - begin);
    return out;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool skipServiceCentre(Reader &r, QString *error)
{
    if (!r.has(1))
        return fail(error, QStringLiteral("empty PDU"));
    const int len = r.take();
    if (!r.has(len))
        return fail(error, QStringLiteral("service-centre address beyond the end"));
    r.skip(len);
    return true;
}

bool readAddress(Reader &r, QString *number, QString *error)
{
    if (!r.has(2))
        return fail(error, QStringLiteral("address cut short"));
    const int length = r.take();
    const quint8 type = r.take();
    if (length > kMaxAddressDigits)
        return fail(error, QStringLiteral("address length %1 too long").arg(length));
    const int octets = (length + 1) / 2;
    if (!r.has(octets))
        return fail(error, QStringLiteral("address beyond the end"));
    const quint8 *data = r.here();
    r.skip(octets);
    const int ton = (type >> 4) & 0x7;
    if (ton == 5) {
        *number = septetsToText(data, 0, length * 4 / 7);
        return true;
    }
    static constexpr char kSemiOctet[] = "0123456789*#abc";
    QString digits;
    digits.reserve(length + 1);
    if (ton == 1)
        digits.append(QLatin1Char('+'));
    for (int i = 0; i < length; ++i) {
        const int nibble = i % 2 == 0 ? data[i / 2] & 0xF : data[i / 2] >> 4;
        if (nibble != 0xF)
            digits.append(QLatin1Char(kSemiOctet[nibble]));
    }
    *number = digits;
    return true;
}

// Reads the data coding scheme's alphabet and class.
bool readCoding(quint8 dcs, Message &m, QString *error)
{
    const int group = dcs >> 4;
    int alphabet = 0; // 0: 7-bit, 1: 8-bit, 2: UCS-2
    if (group <= 0x7) { // general data coding, with or without automatic deletion
        if (dcs & 0x20)
            return fail(error, QStringLiteral("compressed text (coding scheme %1)").arg(dcs, 2, 16, QLatin1Char('0')));
        alphabet = (dcs >> 2) & 0x3;
        if (alphabet == 3)
            return fail(error, QStringLiteral("reserved alphabet (coding scheme %1)").arg(dcs, 2, 16, QLatin1Char('0')));
        if (dcs & 0x10)
            m.messageClass = dcs & 0x3;
    } else if (group <= 0xB) {
        return fail(error, QStringLiteral("reserved coding group (coding scheme %1)").arg(dcs, 2, 16, QLatin1Char('0')));
    } else if (group <= 0xD) { // message waiting indication, 7-bit
        alphabet = 0;
    } else if (group == 0xE) { // message waiting indication, UCS-2
        alphabet = 2;
    } else { // data coding and message class
        alphabet = (dcs & 0x04) ? 1 : 0;
        m.messageClass = dcs & 0x3;
    }
    m.coding = alphabet == 0 ? Coding::Gsm7 : alphabet == 1 ? Coding::Eight : Coding::Ucs2;
    return true;
}

void readHeader(const quint8 *h, int length, Message &m)
{
    int i = 0;
    while (i + 2 <= length) {
        const quint8 iei = h[i];
        const int iel = h[i + 1];
        const quint8 *v = h + i + 2;
        i += 2 + iel;
        if (i > length)
            break; // checked by the caller
        int ref = -1;
        int total = 0;
        int seq = 0;
        if (iei == 0x00 && iel == 3) {
            ref = v[0];
            total = v[1];
            seq = v[2];
        } else if (iei == 0x08 && iel == 4) {
            ref = v[0] << 8 | v[1];
            total = v[2];
            seq = v[3];
        }
        // A part numbered 0 or beyond the total is to be read as a whole message.
        if (ref >= 0 && total >= 1 && seq >= 1 && seq <= total) {
            m.reference = ref;
            m.total = total;
            m.sequence = seq;
        }
    }
}

bool headerElementsFit(const quint8 *h, int length)
{
    int i = 0;
    while (i < length) {
        if (i + 2 > length)
            return false;
        i += 2 + h[i + 1];
    }
    return i == length;
}

bool readUserData(Reader &r, bool udhi, Message &m, QString *error)
{
    if (!r.has(1))
        return fail(error, QStringLiteral("user data length missing"));
    const int udl = r.take();
    const bool septets = m.coding == Coding::Gsm7;
    const int octets = septets ? (udl * 7 + 7) / 8 : udl;
    if (!r.has(octets))
        return fail(error, QStringLiteral("user data shorter than its length %1").arg(udl));
    const quint8 *ud = r.here();
    int headerOctets = 0;
    if (udhi) {
        if (octets < 1)
            return fail(error, QStringLiteral("user data header missing"));
        headerOctets = ud[0] + 1;
        const int room = septets ? udl * 7 / 8 : udl;
        if (headerOctets > room)
            return fail(error, QStringLiteral("user data header longer than the user data"));
        if (!headerElementsFit(ud + 1, headerOctets - 1))
            return fail(error, QStringLiteral("user data header elements do not fit the header"));
        readHeader(ud + 1, headerOctets - 1, m);
    }
    if (septets) {
        const int start = (headerOctets * 8 + 6) / 7;
        m.text = septetsToText(ud, start, std::max(0, udl - start));
    } else if (m.coding == Coding::Ucs2) {
        const int units = (octets - headerOctets) / 2; // an odd last octet is dropped
        QString text(units, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (int i = 0; i < units; ++i)
            out[i] = char16_t(ud[headerOctets + 2 * i] << 8 | ud[headerOctets + 2 * i + 1]);
        m.text = text;
    } else {
        m.text = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ud + headerOctets),
                                                octets - headerOctets)
                                         .toHex()
                                         .toUpper());
    }
    r.skip(octets);
    return true;
}

int digitPair(quint8 o)
{
    const int tens = o & 0xF;
    const int units = o >> 4;
    return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

QDateTime readTimestamp(const quint8 *s)
{
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = digitPair(s[i])) < 0)
            return {};
    const int tens = s[6] & 0x7;
    const int units = s[6] >> 4;
    if (units > 9)
        return {};
    const int quarters = (s[6] & 0x08) ? -(tens * 10 + units) : tens * 10 + units;
    // Two-digit years: 80-99 only in old examples and phones, the rest this century.
    const QDate date(v[0] >= 80 ? 1900 + v[0] : 2000 + v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, quarters * 900);
}

} // namespace

Plan plan(const QString &text)
{
    const Prepared p = prepare(text);
    Plan result;
    result.coding = p.coding;
    result.characters = p.characters;
    result.units = p.coding == Coding::Gsm7 ? int(p.septets.size()) : int(text.size());
    const int parts = int(cut(p, text).size());
    result.parts = parts > kMaxParts ? 0 : parts;
    return result;
}

QList<SubmitPdu> encodeSubmit(const QString &number, const QString &text, quint8 reference, bool statusReport)
{
    const auto address = numericAddress(number);
    if (!address)
        return {};
    const Prepared p = prepare(text);
    const std::vector<Span> spans = cut(p, text);
    if (int(spans.size()) > kMaxParts)
        return {};
    const bool concatenated = spans.size() > 1;
    QList<SubmitPdu> out;
    out.reserve(int(spans.size()));
    for (int i = 0; i < int(spans.size()); ++i) {
        Octets pdu;
        pdu.put(0x00); // the phone's own service centre
        // SUBMIT, relative validity, UDHI when concatenated, TP-SRR when a report is asked for.
        pdu.put(quint8((concatenated ? 0x51 : 0x11) | (statusReport ? 0x20 : 0x00)));
        pdu.put(0x00); // the phone sets the message reference
        putAddress(pdu, *address);
        pdu.put(0x00); // protocol identifier
        pdu.put(p.coding == Coding::Gsm7 ? 0x00 : 0x08);
        pdu.put(kValidityFourDays);
        putUserData(pdu, p, text, spans[i], concatenated, reference, int(spans.size()), i + 1);
        out.append({pdu.hex(), pdu.size() - 1});
    }
    return out;
}

QList<QByteArray> encodeDeliver(const QString &sender, const QString &text, const QDateTime &timestamp,
                                quint8 reference)
{
    const auto address = isNumber(sender) ? numericAddress(sender) : alphanumericAddress(sender);
    if (!address)
        return {};
    const Prepared p = prepare(text);
    const std::vector<Span> spans = cut(p, text);
    if (int(spans.size()) > kMaxParts)
        return {};
    const bool concatenated = spans.size() > 1;
    const std::array<quint8, 7> stamp = timestampOctets(timestamp);
    QList<QByteArray> out;
    out.reserve(int(spans.size()));
    for (int i = 0; i < int(spans.size()); ++i) {
        Octets pdu;
        pdu.put(kListedServiceCentre, int(sizeof kListedServiceCentre));
        pdu.put(concatenated ? 0x44 : 0x04); // DELIVER, no more messages waiting
        putAddress(pdu, *address);
        pdu.put(0x00); // protocol identifier
        pdu.put(p.coding == Coding::Gsm7 ? 0x00 : 0x08);
        pdu.put(stamp.data(), int(stamp.size()));
        putUserData(pdu, p, text, spans[i], concatenated, reference, int(spans.size()), i + 1);
        out.append(pdu.hex());
    }
    return out;
}

namespace {

// The hexadecimal PDU read up to its first octet, which must name `type`
// (0 DELIVER, 1 SUBMIT); `after` octets more must follow it.
std::optional<Reader> openPdu(const QByteArray &hex, int type, int after, quint8 *first, QString *error)
{
    auto bytes = fromHex(hex, error);
    if (!bytes)
        return std::nullopt;
    Reader r(std::move(*bytes));
    if (!skipServiceCentre(r, error))
        return std::nullopt;
    if (!r.has(1 + after)) {
        fail(error, QStringLiteral("first octet missing"));
        return std::nullopt;
    }
    *first = r.take();
    if ((*first & 0x3) != type) {
        fail(error, QStringLiteral("not an SMS-%1 (first octet %2)")
                        .arg(type == 0 ? QStringLiteral("DELIVER")
                             : type == 1 ? QStringLiteral("SUBMIT")
                                         : QStringLiteral("STATUS-REPORT"))
                        .arg(*first, 2, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    return r;
}

} // namespace

std::optional<Message> decodeDeliver(const QByteArray &hex, QString *error)
{
    quint8 first = 0;
    auto opened = openPdu(hex, 0, 0, &first, error);
    if (!opened)
        return std::nullopt;
    Reader &r = *opened;
    Message m;
    if (!readAddress(r, &m.number, error))
        return std::nullopt;
    if (!r.has(2 + 7)) {
        fail(error, QStringLiteral("PDU cut short before the time stamp"));
        return std::nullopt;
    }
    r.take(); // protocol identifier
    if (!readCoding(r.take(), m, error))
        return std::nullopt;
    m.timestamp = readTimestamp(r.here());
    r.skip(7);
    if (!readUserData(r, first & 0x40, m, error))
        return std::nullopt;
    return m;
}

std::optional<Message> decodeSubmit(const QByteArray &hex, QString *error)
{
    quint8 first = 0;
    auto opened = openPdu(hex, 1, 1, &first, error); // the message reference follows
    if (!opened)
        return std::nullopt;
    Reader &r = *opened;
    r.take(); // message reference
    Message m;
    m.reportRequested = first & 0x20;
    if (!readAddress(r, &m.number, error))
        return std::nullopt;
    const int vpf = (first >> 3) & 0x3;
    const int validity = vpf == 0 ? 0 : vpf == 2 ? 1 : 7;
    if (!r.has(2 + validity)) {
        fail(error, QStringLiteral("PDU cut short before the user data"));
        return std::nullopt;
    }
    r.take(); // protocol identifier
    if (!readCoding(r.take(), m, error))
        return std::nullopt;
    r.skip(validity);
    if (!readUserData(r, first & 0x40, m, error))
        return std::nullopt;
    return m;
}

std::optional<StatusReport> decodeStatusReport(const QByteArray &hex, QString *error)
{
    quint8 first = 0;
    auto opened = openPdu(hex, 2, 1, &first, error); // the message reference follows
    if (!opened)
        return std::nullopt;
    Reader &r = *opened;
    StatusReport report;
    report.reference = r.take();
    if (!readAddress(r, &report.recipient, error))
        return std::nullopt;
    if (!r.has(7 + 7 + 1)) {
        fail(error, QStringLiteral("PDU cut short before the status"));
        return std::nullopt;
    }
    report.centreStamp = readTimestamp(r.here());
    r.skip(7);
    report.dischargeStamp = readTimestamp(r.here());
    r.skip(7);
    report.status = r.take();
    return report;
}

QByteArray encodeStatusReport(const StatusReport &report)
{
    const auto address = numericAddress(report.recipient);
    if (!address)
        return {};
    Octets pdu;
    pdu.put(kListedServiceCentre, int(sizeof kListedServiceCentre));
    pdu.put(0x06); // STATUS-REPORT, no more messages waiting
    pdu.put(quint8(report.reference));
    putAddress(pdu, *address);
    const std::array<quint8, 7> centre = timestampOctets(report.centreStamp);
    const std::array<quint8, 7> discharge = timestampOctets(report.dischargeStamp);
    pdu.put(centre.data(), int(centre.size()));
    pdu.put(discharge.data(), int(discharge.size()));
    pdu.put(quint8(report.status));
    return pdu.hex();
}

} // namespace tavsms::SmsPdu
