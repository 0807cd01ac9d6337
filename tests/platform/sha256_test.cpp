// SHA-256 by the host's library, against the published test vectors
// (FIPS 180-2's examples and the empty message).
#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"

namespace {

std::string HexOf(const std::string& bytes) {
    return platform::Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Sha256, KnownVectors) {
    const std::pair<std::string, const char*> rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Bytes, not text: a zero byte and the top half of the byte range count
        // (the digest as coreutils' sha256sum gives it).
        {std::string("\0\xFF", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const auto& [bytes, digest] : rows) EXPECT_EQ(HexOf(bytes), digest) << bytes.size() << " bytes";
}

TEST(Sha256, NoBytesMayComeWithoutABuffer) {
    EXPECT_EQ(platform::Sha256Hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
