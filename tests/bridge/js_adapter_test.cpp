// Page functions and page callbacks on the fake engine: conversions, limits, origin.
#include "bridge/js_adapter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bridge/message_names.h"
#include "bridge/rp_handler.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using fake::FakeValue;

// The handler knows vk.com and has no fast-dial page. Browser 7 opens a VK address, so its
// main-frame context has the page functions. sent() lists what reached the browser process.
class PageFunctions : public ::testing::Test {
protected:
    test::TempHome home;
    TZrvRPHandler handler{TPageSites{TVKSite{"vk.com"}, ""}};
    fake::FakeRenderProcess rp{handler};
    std::shared_ptr<fake::FakeBrowser> browser = rp.CreateBrowser(7, "https://vk.com/audio");
    fake::FakeContext& ctx() { return *browser->mainFrame->context; }
    const std::vector<TProcessMessage>& sent() { return rp.browserProcess.received; }
};

TEST_F(PageFunctions, ConvertArgumentsAsTheCatalogueSays) {
    auto obj = FakeValue::Object();
    TJSValueList args = {FakeValue::String("s"),
                         FakeValue::Number(5),
                         FakeValue::Number(5.5),
                         FakeValue::Bool(true),
                         FakeValue::Null(),
                         FakeValue::Undefined(),
                         obj,
                         FakeValue::Number(-0.0),
                         FakeValue::Number(2147483647.0),
                         FakeValue::Number(2147483648.0),
                         FakeValue::Number(-2147483648.0),
                         FakeValue::Number(NAN)};
    // Integral numbers in int32 range (5, -0.0, 2147483647, -2147483648) become Int. 5.5,
    // 2147483648 (one past the int32 maximum) and NaN stay Double. Null, undefined and the object
    // all become Null. The call returns true once the message is sent.
    auto ret = ctx().Call(msg::kPcDownloadTrack, args);
    ASSERT_TRUE(ret && ret->IsBool() && ret->GetBoolValue());
    ASSERT_EQ(sent().size(), 1u);
    const TProcessMessage& m = sent()[0];
    EXPECT_EQ(m.GetName(), msg::kPcDownloadTrack);
    ASSERT_EQ(m.GetSize(), args.size());
    EXPECT_EQ(m.GetType(0), TMsgType::String);
    EXPECT_EQ(m.GetString(0), "s");
    EXPECT_EQ(m.GetType(1), TMsgType::Int);
    EXPECT_EQ(m.GetInt(1), 5);
    EXPECT_EQ(m.GetType(2), TMsgType::Double);
    EXPECT_EQ(m.GetDouble(2), 5.5);
    EXPECT_EQ(m.GetType(3), TMsgType::Bool);
    for (size_t i : {4u, 5u, 6u})
        EXPECT_EQ(m.GetType(i), TMsgType::Null) << i;
    EXPECT_EQ(m.GetType(7), TMsgType::Int);
    EXPECT_EQ(m.GetInt(8), 2147483647);
    EXPECT_EQ(m.GetType(9), TMsgType::Double);
    EXPECT_EQ(m.GetInt(10), INT32_MIN);
    EXPECT_EQ(m.GetType(11), TMsgType::Double);
    // Read as strings, as the browser frame does, the numbers give nothing.
    EXPECT_EQ(m.GetString(1), "");
    // The message carries the sending frame's origin, scheme and host only.
    EXPECT_EQ(m.GetOrigin(), "https://vk.com");
}

// All six names are functions on the page's global object. A call with no arguments still sends
// one message, of size 0.
TEST_F(PageFunctions, EveryModuleFunctionIsInThePage) {
    for (const char* name : {msg::kWebMp3Info, msg::kPcNewTrack, msg::kPcDownloadTrack,
                             msg::kPcDownloadVideo, msg::kPcAddToPlayer, msg::kSlSetVKBackground})
        EXPECT_TRUE(ctx().global->GetValue(name)->IsFunction()) << name;
    ctx().Call(msg::kPcNewTrack, {});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].GetSize(), 0u);
}

// One argument over kMaxPageArgs, or one string byte over kMaxPageStringBytes, makes the call
// return false and send nothing.
TEST_F(PageFunctions, CallsBeyondTheLimitsSendNothing) {
    TJSValueList many(kMaxPageArgs + 1, FakeValue::Number(1));
    EXPECT_FALSE(ctx().Call(msg::kPcNewTrack, many)->GetBoolValue());
    EXPECT_FALSE(
        ctx()
            .Call(msg::kPcNewTrack, {FakeValue::String(std::string(kMaxPageStringBytes + 1, 'a'))})
            ->GetBoolValue());
    EXPECT_TRUE(sent().empty());
    // Exactly at both limits the call goes through, and one message is sent.
    TJSValueList most(kMaxPageArgs, FakeValue::String(std::string(kMaxPageStringBytes, 'a')));
    EXPECT_TRUE(ctx().Call(msg::kPcNewTrack, most)->GetBoolValue());
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(PageFunctions, SubFrameMessagesCarryTheirOwnOrigin) {
    // The sub-frame's path, query and fragment are dropped, leaving the same VK origin as the main
    // frame.
    auto sub = rp.AddSubFrame(browser, "https://vk.com/x.html?q#f");
    sub->context->Call(msg::kPcAddToPlayer, {FakeValue::String("u")});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].GetOrigin(), "https://vk.com");
    // A frame of another site has no page function to call.
    auto foreign = rp.AddSubFrame(browser, "http://evil.example:8080/x.html?q");
    // A null result: that frame's context has no such function, so nothing more is sent.
    EXPECT_EQ(foreign->context->Call(msg::kPcAddToPlayer, {FakeValue::String("u")}), nullptr);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(PageFunctions, CallbackGetsConvertedArgumentsWithGlobalAsThis) {
    TJSValueRef self;
    TJSValueList got;
    ctx().global->SetValue("cb",
                           FakeValue::Function([&](const TJSValueRef& t, const TJSValueList& a) {
                               self = t;
                               got = a;
                               return FakeValue::Undefined();
                           }));
    auto c = browser->mainFrame->context;
    // Bound to the name "cb", this browser and the main-frame context. putMessage calls the page's
    // global cb with the message values turned back into JS values, and the global object as this.
    TJSAdapter2 adapter("cb", browser, c);
    TProcessMessage m("cb");
    m.SetInt(0, 3);
    m.SetBool(1, false);
    m.SetDouble(2, 0.25);
    m.SetString(3, "x");
    m.SetNull(4);
    EXPECT_TRUE(adapter.putMessage(m));
    EXPECT_EQ(self, ctx().global);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got[0]->IsInt() && got[0]->GetIntValue() == 3);
    EXPECT_TRUE(got[1]->IsBool() && !got[1]->GetBoolValue());
    EXPECT_TRUE(got[2]->IsDouble() && got[2]->GetDoubleValue() == 0.25);
    EXPECT_EQ(got[3]->GetStringValue(), "x");
    EXPECT_TRUE(got[4]->IsNull());
    // Depth back at 0 shows that the context entered for the call was left again.
    EXPECT_EQ(ctx().depth, 0);

    // Names compare case-sensitively, so a "Cb" message is not this adapter's, and it returns
    // false.
    EXPECT_FALSE(adapter.putMessage(TProcessMessage("Cb")));
    ctx().global->DeleteValue("cb");
    // A message with the matching name is taken even with cb deleted. putMessage's result tells
    // whether the message was this adapter's, not whether a callback ran.
    EXPECT_TRUE(adapter.putMessage(m)); // taken, though the page has no callback any more
}

} // namespace
} // namespace zrv
