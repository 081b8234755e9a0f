// The protected password form: Base64, the Windows round trip, and everything that must give "".
#include "core/secret_protection.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/fake_platform.h"

namespace vexmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // RFC 4648 test vectors.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
        EXPECT_EQ(base64_decode(c.encoded), bytes_of(c.plain)) << c.encoded;
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    const std::string encoded = base64_encode(all);
    EXPECT_EQ(encoded.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64_decode(encoded), all);
}

TEST(Base64, PassesOverNoiseButRefusesWrongLengthAndMissingPadding) {
    struct Case {
        const char* text;
        std::optional<const char*> plain;
    };
    const Case cases[] = {
        {"Zm9v\r\nYmFy", "foobar"}, {" Zm 9v*Ym\tFy! ", "foobar"}, {"Zm8=", "fo"}, {"Zg==", "f"},
        {"Zg==trailing", "f"},    // decoding stops at the closing padding
        {"Z\xc3\xa9g==", "f"},    // bytes outside the alphabet, even non-ASCII, are passed over
        {"=Zm9v", "foo"},         // a "=" that can't close a group is noise
        {"Zm9vY", std::nullopt},  // one character too many
        {"Zm8", std::nullopt},    // lacks its "="
        {"Zg=", std::nullopt},    // lacks its second "="
        {"Zg", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = base64_decode(c.text);
        if (c.plain) {
            EXPECT_EQ(decoded, bytes_of(*c.plain)) << c.text;
        } else {
            EXPECT_FALSE(decoded.has_value()) << c.text;
        }
    }
}

class SecretProtection : public ::testing::Test {
  protected:
    testing::FakePlatform fake;
    ScopedPlatformOverride use_fake{fake};
};

TEST_F(SecretProtection, RoundTripsOnWindowsThroughTheSystemProtection) {
    const std::string protected_text = protect_local_secret("pw");
    // The fake marks its output with 0xD7 and XORs each byte with 0x5A: D7 2A 2D.
    EXPECT_EQ(protected_text, "dpapi:1yot");
    EXPECT_EQ(unprotect_local_secret(protected_text), "pw");

    for (const char* secret : {"p\xc3\xa4ss w\xc3\xb6rd \xf0\x9f\x94\x91", "a", "ab", "abc",
                               "with \"quotes\" and \\ and \n"}) {
        EXPECT_EQ(unprotect_local_secret(protect_local_secret(secret)), secret);
    }
}

TEST_F(SecretProtection, GivesEmptyTextWithoutCallingTheSystemForEmptyOrUnprefixedValues) {
    EXPECT_EQ(protect_local_secret(""), "");
    for (const char* value : {"", "1yot", "DPAPI:1yot", " dpapi:1yot", "dpapi"}) {
        EXPECT_EQ(unprotect_local_secret(value), "") << value;
    }
    EXPECT_EQ(fake.protect_calls, 0);
    EXPECT_EQ(fake.unprotect_calls, 0);
}

TEST_F(SecretProtection, StoresNothingOffWindows) {
    fake.windows = false;
    EXPECT_EQ(protect_local_secret("pw"), "");
    EXPECT_EQ(unprotect_local_secret("dpapi:1yot"), "");
    EXPECT_EQ(fake.protect_calls, 0);
    EXPECT_EQ(fake.unprotect_calls, 0);
}

TEST_F(SecretProtection, FailedProtectionStoresNothing) {
    fake.protection_fails = true;
    EXPECT_EQ(protect_local_secret("pw"), "");
    EXPECT_EQ(fake.protect_calls, 1);
    // Another user's or PC's data: the system refuses it, and the password comes back empty.
    EXPECT_EQ(unprotect_local_secret("dpapi:1yot"), "");
}

TEST_F(SecretProtection, DamagedTextGivesEmptyPassword) {
    struct Case {
        const char* text;
        bool reaches_system;
    };
    const Case cases[] = {
        {"dpapi:", true},          // nothing protected: the system refuses empty data
        {"dpapi:1yo", false},      // wrong length
        {"dpapi:1y", false},       // lacks its padding
        {"dpapi:AAAA", true},      // decodes, but is not protected data
        {"dpapi:1y\xffot", true},  // noise is passed over: still the real data
    };
    for (const auto& c : cases) {
        const int calls_before = fake.unprotect_calls;
        const std::string plain = unprotect_local_secret(c.text);
        EXPECT_EQ(fake.unprotect_calls - calls_before, c.reaches_system ? 1 : 0) << c.text;
        if (std::string_view(c.text) == "dpapi:1y\xffot") {
            EXPECT_EQ(plain, "pw");
        } else {
            EXPECT_EQ(plain, "") << c.text;
        }
    }
}

TEST_F(SecretProtection, UnprotectedBytesThatAreNotUtf8GiveEmptyPassword) {
    const char* invalid[] = {
        "\xff",              // never in UTF-8
        "ab\xc3",            // cut short
        "\xc0\xaf",          // overlong "/"
        "\xe0\x80\xaf",      // overlong
        "\xed\xa0\x80",      // a surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xe2\x82",          // cut short
        "a\x80",             // stray continuation byte
    };
    for (const char* bytes : invalid) {
        const std::string stored = protect_local_secret(bytes);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(unprotect_local_secret(stored), "") << stored;
    }
    // The edges of what is valid still come back.
    for (const char* valid : {"\xc2\x80", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf",
                              "\xf0\x90\x80\x80", "\x7f"}) {
        EXPECT_EQ(unprotect_local_secret(protect_local_secret(valid)), valid);
    }
}

}  // namespace
}  // namespace vexmoor
