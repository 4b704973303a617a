// The settings store: defaults, immediate writes, a corrupt file.
#include <QFile>

#include "support/gui_fixture.h"
#include "ui/common/settings.h"

using namespace pellaro;
using pellaro::test::GuiTest;

using SettingsTest = GuiTest;

// A default of any type reads back as text: the int 2 gives "2" and the bool false gives "False",
// with a capital F.
TEST_F(SettingsTest, NeverWrittenKeysReadAsTheirDefaultsText) {
  EXPECT_EQ(ReadSetting(QStringLiteral("Text1"), 2), QStringLiteral("2"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Option2"), false), QStringLiteral("False"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Extension"), QStringLiteral("*")), QStringLiteral("*"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Snapshot"), false), QStringLiteral("False"));
}

TEST_F(SettingsTest, WritesLandAtOnceUnderTheSection) {
  WriteSetting(QStringLiteral("Text1"), QStringLiteral("abc"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Text1"), 2), QStringLiteral("abc"));
  // The store is settings.ini in the test's own folder, so reading the raw file right after the
  // write shows the value reached the disk at once; the space in the section name is written as
  // %20.
  const QString file = QString::fromStdString(dir / "settings.ini");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray content = f.readAll();
  EXPECT_TRUE(content.contains("[Pellaro%20Software]")) << content.constData();
  EXPECT_TRUE(content.contains("Text1=abc"));
  // A second store on the same file sees it: nothing is cached.
  WriteSetting(QStringLiteral("Text1"), QStringLiteral("5"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Text1"), 2), QStringLiteral("5"));
}

TEST_F(SettingsTest, CorruptStoreReadsAsDefaults) {
  // The explicit length of 15 keeps the leading NUL byte, where the char pointer alone would end
  // the string there. After it, a read still falls back to the default, and a write still lands
  // and reads back.
  dir.Write("settings.ini", std::string("\x00\xff[[[=\n\x01garbage", 15));
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("0"));
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("6"));
  EXPECT_EQ(ReadSetting(QStringLiteral("Form3Start"), 0), QStringLiteral("6"));
}
