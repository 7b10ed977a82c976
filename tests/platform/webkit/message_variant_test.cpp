// The wire form of process messages between the two halves.
#include "platform/webkit/message_variant.h"

#include <gtest/gtest.h>

namespace zrv::webkit {
namespace {

GVariant* Sunk(GVariant* v) {
    return g_variant_ref_sink(v);
}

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
    GVariant* wrong = Sunk(g_variant_new("(s)", "x"));
    EXPECT_FALSE(VariantToMessage("a", wrong));
    EXPECT_FALSE(VariantToMessage("a", nullptr));
    g_variant_unref(wrong);

    TProcessMessage many("a");
    many.SetSize(kMaxPageArgs + 1);
    GVariant* v = Sunk(MessageToVariant(many));
    EXPECT_FALSE(VariantToMessage("a", v, kMaxPageArgs));
    EXPECT_TRUE(VariantToMessage("a", v));
    g_variant_unref(v);

    // Other variant types inside travel as null.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&b, "v", g_variant_new_uint64(5));
    GVariant* odd = Sunk(g_variant_new("(sav)", "o", &b));
    auto m = VariantToMessage("a", odd);
    g_variant_unref(odd);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetType(0), TMsgType::Null);
}

} // namespace
} // namespace zrv::webkit
