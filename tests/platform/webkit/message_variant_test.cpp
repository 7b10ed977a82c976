// The wire form of process messages between the two halves.
#include "platform/webkit/message_variant.h"

#include <gtest/gtest.h>

namespace zrv::webkit {
namespace {

// Takes ownership of a newly created floating GVariant, so the single g_variant_unref later frees
// it.
GVariant* Sunk(GVariant* v) {
    return g_variant_ref_sink(v);
}

// One argument of each kind, with a null at index 4, must come back at the same index with the
// same type and value, and the origin must survive.
TEST(MessageVariant, RoundTripKeepsTypesOrderAndOrigin) {
    TProcessMessage m("zrvpc_DownloadTrack");
    m.SetOrigin("https://vk.com");
    m.SetString(0, "Песня");
    m.SetInt(1, -7);
    m.SetDouble(2, 0.5);
    m.SetBool(3, true);
    m.SetNull(4);
    GVariant* v = Sunk(MessageToVariant(m));
    auto back = VariantToMessage("zrvpc_DownloadTrack", v);
    g_variant_unref(v);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetOrigin(), "https://vk.com");
    ASSERT_EQ(back->GetSize(), 5u);
    EXPECT_EQ(back->GetString(0), "Песня");
    EXPECT_EQ(back->GetInt(1), -7);
    EXPECT_EQ(back->GetDouble(2), 0.5);
    EXPECT_TRUE(back->GetBool(3));
    EXPECT_EQ(back->GetType(4), TMsgType::Null);
}

TEST(MessageVariant, ForeignShapesAndTooManyArgumentsAreRefused) {
    // A tuple is not the byte-array wire form, and a null variant is refused as well.
    GVariant* wrong = Sunk(g_variant_new("(s)", "x"));
    EXPECT_FALSE(VariantToMessage("a", wrong));
    EXPECT_FALSE(VariantToMessage("a", nullptr));
    g_variant_unref(wrong);

    TProcessMessage many("a");
    // One argument more than kMaxPageArgs: refused when that limit is passed, accepted under the
    // default limit, which is therefore higher.
    many.SetSize(kMaxPageArgs + 1);
    GVariant* v = Sunk(MessageToVariant(many));
    EXPECT_FALSE(VariantToMessage("a", v, kMaxPageArgs));
    EXPECT_TRUE(VariantToMessage("a", v));
    g_variant_unref(v);

    // The bytes come from another process: anything that does not read to
    // its end as the wire form is refused whole.
    TProcessMessage good("a");
    good.SetOrigin("https://vk.com");
    good.SetString(0, "текст");
    good.SetInt(1, 3);
    GVariant* gv = Sunk(MessageToVariant(good));
    gsize n = 0;
    // The wire form is a byte array; its raw bytes are copied so the cases below can cut and patch
    // them.
    auto* raw = static_cast<const char*>(g_variant_get_fixed_array(gv, &n, 1));
    const std::string bytes(raw, n);
    g_variant_unref(gv);
    auto bad = [](std::string b) {
        GVariant* v = Sunk(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.data(), b.size(), 1));
        bool refused = !VariantToMessage("a", v);
        g_variant_unref(v);
        return refused;
    };
    // The unaltered bytes must parse, so each refusal below comes from that case's change alone.
    ASSERT_FALSE(bad(bytes));
    const size_t arg0 = 4 + 14 + 4; // origin length, origin, count
    struct {
        const char* what;
        std::string b;
    } cases[] = {
        {"empty", ""},
        {"cut in the origin", bytes.substr(0, 10)},
        {"cut in a string", bytes.substr(0, arg0 + 3)},
        {"cut in an int", bytes.substr(0, bytes.size() - 1)},
        {"bytes left over", bytes + "x"},
        {"unknown tag", bytes.substr(0, arg0) + char(9) + bytes.substr(arg0 + 1)},
        {"count beyond the bytes", bytes.substr(0, 18) + std::string("\xff\xff\xff\x7f", 4) +
                                       bytes.substr(arg0)},
        {"string not UTF-8", bytes.substr(0, arg0 + 5) + "\xff" + bytes.substr(arg0 + 6)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(bad(c.b)) << c.what;
}

} // namespace
} // namespace zrv::webkit
