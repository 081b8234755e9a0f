// The saved password's protected text form, with the real data protection of Windows.
#include "core/secret_protection.h"

#include <gtest/gtest.h>

#include "core/base64.h"

namespace vexmoor {
namespace {

TEST(SecretProtection, RoundTripsThroughDataProtection) {
    const std::vector<std::string> secrets = {"hunter2", "Pässwörd ✓ 密码 😀",
                                              std::string(10000, 'k') + "end", " spaced out "};
    for (const auto& secret : secrets) {
        const std::string sealed = protect_local_secret(secret);
        ASSERT_EQ(sealed.rfind("dpapi:", 0), 0u) << sealed.substr(0, 40);
        EXPECT_EQ(sealed.find(secret), std::string::npos);
        EXPECT_EQ(unprotect_local_secret(sealed), secret);
    }
    EXPECT_EQ(protect_local_secret(""), "");
    EXPECT_EQ(unprotect_local_secret(""), "");
}

TEST(SecretProtection, AnythingDamagedGivesTheEmptyText) {
    const std::string sealed = protect_local_secret("hunter2");
    ASSERT_FALSE(sealed.empty());
    auto bytes = base64_decode(sealed.substr(6));
    ASSERT_TRUE(bytes.has_value());
    bytes->back() ^= 0x01;  // in the signature at the blob's end
    EXPECT_EQ(unprotect_local_secret("dpapi:" + base64_encode(*bytes)), "");

    EXPECT_EQ(unprotect_local_secret(sealed.substr(6)), "");             // no prefix
    EXPECT_EQ(unprotect_local_secret("dpapi:" + sealed.substr(7)), "");  // wrong length
    EXPECT_EQ(unprotect_local_secret("dpapi:aGVsbG8gd29ybGQ="), "");     // not a blob
    EXPECT_EQ(unprotect_local_secret("dpapi:"), "");
}

}  // namespace
}  // namespace vexmoor
