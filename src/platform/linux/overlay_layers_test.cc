#include "platform/linux/overlay_layers.h"

#include <sstream>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// Written as the kernel writes it, a space, tab, new line and backslash as
// three octal digits; a layer's folder as its mounter wrote it, a backslash
// in it doubled. Mount 75 is an overlay, 76 a folder of it mounted
// elsewhere, 77 one whose layers were named from the mounter's folder, 78 an
// overlay with only lower layers, 79 no overlay; 80 to 82 end their names in
// an escaped character, 83 is the root of a live system, 84 and 85 are
// folders of an overlay with such names, mounted elsewhere.
const std::string mount_table =
    "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "75 32 0:45 / /srv/my\\040games rw,relatime shared:7 - overlay overlay "
    "rw,lowerdir=/l,upperdir=/layers/up\\054per,workdir=/layers/work\n"
    "76 32 0:45 /saves /mnt/saves rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/up,workdir=/w\n"
    "77 32 0:46 / /relative rw - overlay overlay rw,lowerdir=l,upperdir=up,workdir=w\n"
    "78 32 0:47 / /read-only ro - overlay overlay ro,lowerdir=/a:/b\n"
    "79 32 0:48 / /srv tmpfs - tmpfs tmpfs rw,upperdir=/not-an-overlay\n"
    "80 32 0:49 / /srv/space\\040 rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/t\\134ab\\011,workdir=/w\n"
    "81 32 0:50 / /srv/line\\012 rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/back\\134\\134,workdir=/w\n"
    "82 32 0:51 / /srv/back\\134 rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/line\\012,workdir=/w\n"
    "83 1 0:52 / / rw - overlay overlay rw,lowerdir=/run/live/rootfs,upperdir=/run/live/upper,workdir=/run/live/w\n"
    "84 32 0:45 /my\\040saves\\040 /mnt/a rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/up,workdir=/w\n"
    "85 32 0:45 /tab\\011in\\134 /mnt/b\\040 rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/up,workdir=/w\n";

std::optional<std::string> upper(std::uint64_t id, const std::string& path) {
  std::istringstream table(mount_table);
  return upper_layer_path(table, id, path);
}

TEST(OverlayLayers, TheSameRelativePathInTheUpperLayer) {
  struct Case {
    std::uint64_t mount_id;
    std::string seen_at, upper_path;
  };
  const Case cases[] = {
      {75, "/srv/my games/n64/GAME.V64", "/layers/up,per/n64/GAME.V64"},
      {76, "/mnt/saves/GAME.V64", "/layers/up/saves/GAME.V64"},
      {80, "/srv/space /GAME.V64", "/layers/tab\t/GAME.V64"},
      {81, "/srv/line\n/GAME.V64", "/layers/back\\/GAME.V64"},
      {82, "/srv/back\\/GAME.V64", "/layers/line\n/GAME.V64"},
      {82, "/srv/back\\", "/layers/line\n"},
      {83, "/home/user/GAME.V64", "/run/live/upper/home/user/GAME.V64"},
      {83, "/GAME.V64", "/run/live/upper/GAME.V64"},
      {84, "/mnt/a/GAME.V64", "/layers/up/my saves /GAME.V64"},
      {85, "/mnt/b /GAME.V64", "/layers/up/tab\tin\\/GAME.V64"},
  };
  for (const Case& c : cases) EXPECT_EQ(upper(c.mount_id, c.seen_at), c.upper_path) << c.mount_id << " " << c.seen_at;
}

TEST(OverlayLayers, NothingWhereTheTableCannotTell) {
  EXPECT_EQ(upper(75, "/srv/my gamesX/GAME.V64"), std::nullopt);  // another folder that starts alike
  EXPECT_EQ(upper(80, "/srv/space/GAME.V64"), std::nullopt);      // the same name without its last space
  EXPECT_EQ(upper(77, "/relative/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(78, "/read-only/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(79, "/srv/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(86, "/srv/my games/GAME.V64"), std::nullopt);  // no such mount
}

// Lower layers parted by ":", a backslash taking the next character as it
// is, the topmost first; nothing where one is named from the mounter's folder.
TEST(OverlayLayers, TheSameRelativePathInEachLowerLayer) {
  const std::string table =
      "90 32 0:60 / /srv/m rw - overlay overlay rw,lowerdir=/a:/b\\134:c:/d\\134\\134e,upperdir=/up,workdir=/w\n"
      "91 32 0:61 /saves /mnt/s ro - overlay overlay ro,lowerdir=/x:/y\n"
      "92 32 0:62 / /srv/r rw - overlay overlay rw,lowerdir=/x:y,upperdir=/up,workdir=/w\n"
      "93 32 0:63 / /srv/q rw - overlay overlay rw,lowerdir=/x,upperdir=up,workdir=/w\n";
  const auto lowers = [&table](std::uint64_t id, const std::string& path) {
    std::istringstream lines(table);
    return lower_layer_paths(lines, id, path);
  };
  const std::optional<LowerLayers> three = lowers(90, "/srv/m/n64/GAME.V64");
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->upper_folder, "/up");
  EXPECT_EQ(three->paths, (std::vector<std::string>{"/a/n64/GAME.V64", "/b:c/n64/GAME.V64", "/d\\e/n64/GAME.V64"}));
  const std::optional<LowerLayers> read_only = lowers(91, "/mnt/s/GAME.V64");
  ASSERT_TRUE(read_only.has_value());
  EXPECT_EQ(read_only->upper_folder, "");
  EXPECT_EQ(read_only->paths, (std::vector<std::string>{"/x/saves/GAME.V64", "/y/saves/GAME.V64"}));
  EXPECT_EQ(lowers(92, "/srv/r/GAME.V64"), std::nullopt);
  EXPECT_EQ(lowers(93, "/srv/q/GAME.V64"), std::nullopt);
  EXPECT_EQ(lowers(94, "/srv/q/GAME.V64"), std::nullopt);
}

}  // namespace
}  // namespace kelvram
