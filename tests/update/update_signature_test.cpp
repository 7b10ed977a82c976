// Update signatures: which signatures verify, and the release tool that makes them.
#include "update/update_signature.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zrv {
namespace {

TEST(UpdateSignature, OnlyTheSignerOfTheseVeryBytesVerifies) {
    // The public key is 64 hex digits, that is 32 bytes, and two generated keys must differ.
    const TUpdateKeyPair key = GenerateUpdateKey(), other = GenerateUpdateKey();
    ASSERT_EQ(key.publicHex.size(), 64u);
    ASSERT_NE(key.publicHex, other.publicHex);
    const std::string data = "7z\xBC\xAF\x27\x1C archive bytes";
    const std::string sig = SignUpdate(key.privatePem, data);
    // A signature is 128 hex digits, that is 64 bytes.
    ASSERT_EQ(sig.size(), 128u);
    std::string flipped = data;
    // Flips the lowest bit of the fourth byte.
    flipped[3] ^= 1;
    std::string upper = sig;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    std::string badSig = sig;
    // Picks '1' when the digit is already '0', so the digit is guaranteed to change.
    badSig[10] = badSig[10] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string pub, data, sig;
        bool ok;
    } cases[] = {
        {"good", key.publicHex, data, sig, true},
        {"hex in upper case", key.publicHex, data, upper, true},
        {"one bit of the data changed", key.publicHex, flipped, sig, false},
        {"data cut short", key.publicHex, data.substr(1), sig, false},
        {"one digit of the signature changed", key.publicHex, data, badSig, false},
        {"another key", other.publicHex, data, sig, false},
        {"no signature", key.publicHex, data, "", false},
        {"signature not hex", key.publicHex, data, "g" + sig.substr(1), false},
        {"signature one byte short", key.publicHex, data, sig.substr(2), false},
        {"signature one byte long", key.publicHex, data, sig + "00", false},
        {"no key", "", data, sig, false},
        {"key not hex", "x" + key.publicHex.substr(1), data, sig, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyUpdate(c.pub, c.data, c.sig), c.ok) << c.what;
    EXPECT_EQ(SignUpdate("not a key", data), "");
}

TEST(UpdateSignature, FileIsVerifiedWholeAndWithinItsSizeLimit) {
    test::TempHome home;
    const TUpdateKeyPair key = GenerateUpdateKey();
    const std::string data(300000, 'a');
    test::WriteFile(home.file("u.7z"), data);
    const std::string sig = SignUpdate(key.privatePem, data);
    EXPECT_TRUE(VerifyUpdateFile(key.publicHex, home.file("u.7z"), sig));
    // The fourth argument caps the file size. With 300000 bytes on disk, a limit of 299999 rejects
    // the file before checking the signature.
    EXPECT_FALSE(VerifyUpdateFile(key.publicHex, home.file("u.7z"), sig, data.size() - 1));
    EXPECT_FALSE(VerifyUpdateFile(key.publicHex, home.file("missing.7z"), sig));
    // One byte appended after signing makes the whole file fail, showing that no prefix is
    // accepted.
    test::WriteFile(home.file("u.7z"), data + "x");
    EXPECT_FALSE(VerifyUpdateFile(key.publicHex, home.file("u.7z"), sig));
}

// Runs a shell command and returns its stdout with one trailing newline removed, since the tool
// ends its output with one. The pointer is released before pclose so that the command's exit
// status reaches the caller instead of being dropped by the deleter.
std::string Shell(const std::string& cmd, int* status) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p.get())) > 0)
        out.append(buf, n);
    *status = pclose(p.release());
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SignTool, MakesAKeyAndSignaturesTheProgramAccepts) {
    test::TempHome home;
    const std::string tool = ZRV_SIGN_TOOL, priv = home.file("release.pem");
    test::WriteFile(home.file("update.7z"), "the archive");
    int status = -1;
    const std::string pub = Shell(tool + " keygen " + priv, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pub.size(), 64u);
    struct stat st {};
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u); // nobody else may read the private key
    // A second keygen onto the same path must print nothing new; stderr is silenced to keep the
    // test output quiet.
    EXPECT_NE(Shell(tool + " keygen " + priv + " 2>/dev/null", &status), pub);
    EXPECT_NE(status, 0); // an existing key is never overwritten

    const std::string sig = Shell(tool + " sign " + priv + " " + home.file("update.7z"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(VerifyUpdate(pub, "the archive", sig)) << sig;
    EXPECT_FALSE(VerifyUpdate(pub, "the archive!", sig));
    // The archive is passed as the key file, so SignUpdate gets no usable key and the tool must
    // fail.
    Shell(tool + " sign " + home.file("update.7z") + " " + home.file("update.7z") + " 2>/dev/null",
          &status);
    EXPECT_NE(status, 0); // not a key
}

} // namespace
} // namespace zrv
