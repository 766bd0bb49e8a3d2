#include "platform/posix/overlay_layers.h"

#include <sstream>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// Written as the kernel writes it; mount 75 is the overlay, 76 a folder of
// it mounted elsewhere, 77 one whose layers were named from the mounter's
// folder, 78 an overlay with only lower layers, 79 no overlay.
const std::string mount_table =
    "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "75 32 0:45 / /srv/my\\040games rw,relatime shared:7 - overlay overlay "
    "rw,lowerdir=/l,upperdir=/layers/up\\054per,workdir=/layers/work\n"
    "76 32 0:45 /saves /mnt/saves rw - overlay overlay rw,lowerdir=/l,upperdir=/layers/up,workdir=/w\n"
    "77 32 0:46 / /relative rw - overlay overlay rw,lowerdir=l,upperdir=up,workdir=w\n"
    "78 32 0:47 / /read-only ro - overlay overlay ro,lowerdir=/a:/b\n"
    "79 32 0:48 / /srv tmpfs - tmpfs tmpfs rw,upperdir=/not-an-overlay\n";

std::optional<std::string> upper(std::uint64_t id, const std::string& path) {
  std::istringstream table(mount_table);
  return upper_layer_path(table, id, path);
}

TEST(OverlayLayers, TheSameRelativePathInTheUpperLayer) {
  EXPECT_EQ(upper(75, "/srv/my games/n64/GAME.V64"), "/layers/up,per/n64/GAME.V64");
  EXPECT_EQ(upper(76, "/mnt/saves/GAME.V64"), "/layers/up/saves/GAME.V64");
}

TEST(OverlayLayers, NothingWhereTheTableCannotTell) {
  EXPECT_EQ(upper(75, "/srv/my gamesX/GAME.V64"), std::nullopt);  // another folder that starts alike
  EXPECT_EQ(upper(77, "/relative/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(78, "/read-only/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(79, "/srv/GAME.V64"), std::nullopt);
  EXPECT_EQ(upper(80, "/srv/my games/GAME.V64"), std::nullopt);  // no such mount
}

}  // namespace
}  // namespace kelvram
