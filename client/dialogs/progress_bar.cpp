#include "client/dialogs/progress_bar.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "ui/skin/skin.h"

namespace client {
namespace {

constexpr int kTrackBitmap = 179;
constexpr int kFillBitmap = 180;
constexpr int kLeftCapBitmap = 181;
constexpr int kRightCapBitmap = 182;
constexpr int kCapWidth = 2;
constexpr int kFillY = 86;
constexpr int kFillHeight = 5;

}  // namespace

int DownloadFillWidth(int done, int total) {
    if (total <= 0 || done <= 0) {
        return 0;
    }
    const long long width = static_cast<long long>(kDownloadFillMax / total) * done;
    return static_cast<int>(std::min<long long>(width, kDownloadFillMax));
}

int ClampBlockPos(int pos) {
    return std::clamp(pos, 0, kBlockPosMax);
}

void PaintProgressBar(QPainter& painter, int left_cap_x, int fill_width) {
    painter.drawPixmap(kBarTrack.topLeft(), LoadSkinBitmap(kTrackBitmap));
    painter.drawPixmap(QPoint(left_cap_x, kFillY), LoadSkinBitmap(kLeftCapBitmap));
    const int fill_x = left_cap_x + kCapWidth;
    if (fill_width > 0) {
        painter.drawPixmap(QRect(fill_x, kFillY, fill_width, kFillHeight), LoadSkinBitmap(kFillBitmap));
    }
    painter.drawPixmap(QPoint(fill_x + fill_width, kFillY), LoadSkinBitmap(kRightCapBitmap));
}

}  // namespace client
