// Site permissions: the answers per site and kind, kept across runs, and the questions asked.
#include "browser/permission_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;

namespace {

using A = TPermissionStore::TAnswer;

// Answers are kept per origin string and permission kind. A pair never set reads Ask, and the
// scheme is part of the origin. An empty site is not stored, yet it reads Deny. Reopening the file
// after the first store is destroyed shows the answers reach the disk.
TEST(PermissionStore, AnswersPerSiteAndKindSurviveARestart) {
    test::TempHome home;
    const std::string path = home.file("permissions.jso");
    {
        TPermissionStore s(path);
        EXPECT_EQ(A::Ask, s.Get("https://vk.com", TPermissionKind::Notifications));
        s.Set("https://vk.com", TPermissionKind::Notifications, true);
        s.Set("https://vk.com", TPermissionKind::Camera, false);
        s.Set("https://spam.example", TPermissionKind::Notifications, false);
        s.Set("", TPermissionKind::Notifications, true); // no site, nothing kept
    }
    TPermissionStore s(path);
    EXPECT_EQ(A::Allow, s.Get("https://vk.com", TPermissionKind::Notifications));
    EXPECT_EQ(A::Deny, s.Get("https://vk.com", TPermissionKind::Camera));
    EXPECT_EQ(A::Ask, s.Get("https://vk.com", TPermissionKind::Microphone));
    EXPECT_EQ(A::Ask, s.Get("http://vk.com", TPermissionKind::Notifications)) << "other scheme";
    EXPECT_EQ(A::Deny, s.Get("", TPermissionKind::Notifications));
    // NotificationOrigins lists the origins whose notification answer matches its argument.
    EXPECT_EQ(std::vector<std::string>{"https://vk.com"}, s.NotificationOrigins(true));
    EXPECT_EQ(std::vector<std::string>{"https://spam.example"}, s.NotificationOrigins(false));

    // A string answer and a number in place of an object are not the form the store writes. The
    // store reads neither as an answer, and no origin is listed.
    test::WriteFile(path, R"({"https://a.ru": {"notifications": "yes"}, "https://b.ru": 1})");
    TPermissionStore damaged(path);
    EXPECT_EQ(A::Ask, damaged.Get("https://a.ru", TPermissionKind::Notifications));
    EXPECT_TRUE(damaged.NotificationOrigins(true).empty());
}

TEST(PermissionStore, QuestionsNameTheSiteByItsHost) {
    using K = TPermissionKind;
    EXPECT_EQ("Разрешить уведомления от vk.com?",
              TPermissionStore::Question("https://vk.com", K::Notifications));
    EXPECT_EQ("Разрешить сайту vk.com пользоваться камерой и микрофоном?",
              TPermissionStore::Question("https://vk.com:443", K::CameraAndMicrophone));
    EXPECT_EQ("Разрешить сайту example.org узнать, где вы находитесь?",
              TPermissionStore::Question("http://example.org", K::Geolocation));
}

} // namespace
