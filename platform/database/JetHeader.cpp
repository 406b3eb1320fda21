/*
 * Decodes page 0 of a Jet file into its engine version and password. It checks the signature and
 * version byte, unmasks a copy of the header with RC4, then reads the password field. Jet 3 stores
 * that field as single-byte text; Jet 4 stores it as UTF-16LE XORed with the creation date's day
 * count. The caller's buffer is left unchanged.
 */
#include "platform/database/JetHeader.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr int VersionOffset = 0x14;
constexpr int MaskedOffset = 0x18;
constexpr int MaskedSizeJet4 = 128;
constexpr int MaskedSizeJet3 = 126;
constexpr int PasswordOffset = 0x42;
constexpr int PasswordSizeJet4 = 40;
constexpr int PasswordSizeJet3 = 20;
constexpr int CreationDateOffset = 0x72;

// RC4 keystream XORed over Data; Jet masks its header with the key C7 DA 39 6B.
void Rc4(const std::array<std::uint8_t, 4> &Key, std::uint8_t *Data, int Size)
{
    std::array<std::uint8_t, 256> S;
    for (int I = 0; I < 256; ++I)
        S[I] = std::uint8_t(I);
    std::uint8_t J = 0;
    for (int I = 0; I < 256; ++I) {
        J = std::uint8_t(J + S[I] + Key[I % Key.size()]);
        std::swap(S[I], S[J]);
    }
    std::uint8_t A = 0, B = 0;
    for (int N = 0; N < Size; ++N) {
        A = std::uint8_t(A + 1);
        B = std::uint8_t(B + S[A]);
        std::swap(S[A], S[B]);
        Data[N] ^= S[std::uint8_t(S[A] + S[B])];
    }
}

} // namespace

std::optional<TJetHeader> ReadJetHeader(const QByteArray &Page0)
{
    if (Page0.size() < JetHeaderSize || Page0[0] != 0
        || std::memcmp(Page0.constData() + 4, "Standard Jet DB", 15) != 0)
        return std::nullopt;
    const int Version = std::uint8_t(Page0[VersionOffset]);
    if (Version > 1)
        return std::nullopt;

    std::array<std::uint8_t, JetHeaderSize> Header;
    std::memcpy(Header.data(), Page0.constData(), Header.size());
    // Jet 3 (version 0) masks 126 bytes and Jet 4 masks 128. The larger region ends at 0x18 + 128
    // = 0x98, inside the 0x9C bytes copied.
    Rc4({0xC7, 0xDA, 0x39, 0x6B}, Header.data() + MaskedOffset,
        Version == 0 ? MaskedSizeJet3 : MaskedSizeJet4);

    TJetHeader Result;
    Result.Version = Version;
    const std::uint8_t *Field = Header.data() + PasswordOffset;
    if (Version == 0) {
        // one byte a character in the file's code page (1252 for the files we meet)
        int Length = 0;
        // The field is read up to its first zero byte, or all 20 bytes when it has none.
        while (Length < PasswordSizeJet3 && Field[Length] != 0)
            ++Length;
        Result.Password = QString::fromLatin1(reinterpret_cast<const char *>(Field), Length);
        return Result;
    }

    // Jet 4 XORs the UTF-16LE password with the whole days of the creation date, repeated.
    double Date;
    std::memcpy(&Date, Header.data() + CreationDateOffset, sizeof Date);
    std::uint32_t Days = 0;
    // The range check keeps the int32 conversion defined. Out of range, Days stays 0 and the field
    // is used as stored.
    if (Date > -2147483648.0 && Date < 2147483648.0) // NaN fails both
        Days = std::uint32_t(std::int32_t(Date));
    std::array<std::uint8_t, PasswordSizeJet4> Plain;
    for (int I = 0; I < PasswordSizeJet4; ++I)
        Plain[I] = Field[I] ^ std::uint8_t(Days >> (8 * (I % 4)));
    int Units = 0;
    // The password ends at the first all-zero unit, or after 20 units.
    while (Units < PasswordSizeJet4 / 2 && (Plain[2 * Units] | Plain[2 * Units + 1]) != 0)
        ++Units;
    QString Password(Units, Qt::Uninitialized);
    for (int I = 0; I < Units; ++I)
        Password[I] = QChar(char16_t(Plain[2 * I] | (Plain[2 * I + 1] << 8)));
    Result.Password = Password;
    return Result;
}
