// Saves a picture of each control in each state under <build>/screenshots/controls, for a reviewer.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "tests/ui/offscreen_app.h"
#include "ui/controls/font_static.h"
#include "ui/controls/skin_button.h"
#include "ui/skin/skin.h"

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");

// A top-level window that paints part of a skin background, as the dialogs do.
class Backdrop : public QWidget {
public:
    Backdrop(const QPixmap& background, QPoint origin, QSize size)
        : background_(background), origin_(origin) {
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(QPoint(0, 0), background_, QRect(origin_, size()));
    }

private:
    QPixmap background_;
    QPoint origin_;
};

struct ButtonSkin {
    const char* name;
    SkinButtonKind kind;
    std::array<int, 6> ids;  // normal, pressed, hover, disabled, focus, mask
    SkinSet set;
    const char* caption;
    QColor caption_color;
    int background;  // the bitmap the button sits on
    SkinSet background_set;
    QPoint background_origin;
};

class ControlPicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OffscreenApp(); }

    static void Save(const QImage& image, const QString& name) {
        const QString path = ScreenshotFolder(QStringLiteral("controls")) + QLatin1Char('/') + name + ".png";
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // Pictures in rows, each `zoom` times its size, saved as one sheet.
    static void SaveSheet(const std::vector<std::vector<QImage>>& rows, int zoom, const QString& name) {
        int width = 0;
        int height = 8;
        for (const auto& row : rows) {
            int row_width = 8;
            int row_height = 0;
            for (const QImage& shot : row) {
                row_width += shot.width() * zoom + 8;
                row_height = std::max(row_height, shot.height() * zoom);
            }
            width = std::max(width, row_width);
            height += row_height + 8;
        }
        QImage sheet(width, height, QImage::Format_RGB32);
        sheet.fill(QColor(120, 120, 120));
        QPainter painter(&sheet);
        int y = 8;
        for (const auto& row : rows) {
            int x = 8;
            int row_height = 0;
            for (const QImage& shot : row) {
                painter.drawImage(QRect(x, y, shot.width() * zoom, shot.height() * zoom), shot);
                x += shot.width() * zoom + 8;
                row_height = std::max(row_height, shot.height() * zoom);
            }
            y += row_height + 8;
        }
        painter.end();
        Save(sheet, name);
    }
};

TEST_F(ControlPicturesTest, ButtonsInEveryState) {
    const ButtonSkin skins[] = {
        {"push",
         SkinButtonKind::Push,
         {162, 158, 161, 159, 160, 163},
         SkinSet::Client,
         "OK",
         Qt::black,
         178,
         SkinSet::Client,
         QPoint(380, 168)},
        {"action",
         SkinButtonKind::Push,
         {143, 139, 142, 140, 141, 144},
         SkinSet::Client,
         "Check for updates",
         QColor(88, 146, 231),
         129,
         SkinSet::Client,
         QPoint(450, 370)},
        {"restart",
         SkinButtonKind::Push,
         {215, 214, 217, 219, 218, 216},
         SkinSet::Client,
         "Restart now",
         Qt::black,
         178,
         SkinSet::Client,
         QPoint(210, 168)},
        {"home",
         SkinButtonKind::Push,
         {135, 134, 134, 136, 0, 136},
         SkinSet::Client,
         "Home",
         Qt::black,
         129,
         SkinSet::Client,
         QPoint(0, 428)},
        {"help",
         SkinButtonKind::Push,
         {131, 130, 130, 130, 0, 137},
         SkinSet::Client,
         "",
         Qt::black,
         129,
         SkinSet::Client,
         QPoint(108, 428)},
        {"os_update",
         SkinButtonKind::Push,
         {133, 132, 132, 132, 0, 138},
         SkinSet::Client,
         "System update",
         Qt::black,
         129,
         SkinSet::Client,
         QPoint(0, 455)},
        {"notifier_restart",
         SkinButtonKind::Push,
         {130, 131, 133, 134, 0, 130},
         SkinSet::Notifier,
         "Restart now",
         Qt::black,
         136,
         SkinSet::Notifier,
         QPoint(112, 153)},
        {"radio",
         SkinButtonKind::Radio,
         {155, 156, 155, 155, 155, 157},
         SkinSet::Client,
         "",
         Qt::black,
         178,
         SkinSet::Client,
         QPoint(30, 100)},
    };
    const char* states[] = {"normal", "hover", "pressed", "focus", "disabled", "checked"};
    std::vector<std::vector<QImage>> button_rows;
    for (const ButtonSkin& skin : skins) {
        SCOPED_TRACE(skin.name);
        const QPixmap background = LoadSkinBitmap(skin.background, skin.background_set);
        const QSize face = LoadSkinBitmap(skin.ids[5], skin.set).size();
        Backdrop window(background, skin.background_origin, face + QSize(20, 20));
        auto* button = new CxSkinButton(skin.kind, &window);
        button->LoadSkinBitmaps(skin.ids[0], skin.ids[1], skin.ids[2], skin.ids[3], skin.ids[4], skin.ids[5],
                                skin.set);
        button->move(10, 10);
        button->setText(QString::fromUtf8(skin.caption));
        button->SetCaptionColor(skin.caption_color);
        button->SetCaptionFace(kFace);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWindow* handle = window.windowHandle();
        const QPoint centre = button->geometry().center();
        std::vector<QImage>& row = button_rows.emplace_back();
        for (const char* state : states) {
            const QString which = QString::fromUtf8(state);
            button->clearFocus();
            if (which == "hover") {
                QTest::mouseMove(handle, QPoint(1, 1));
                QTest::mouseMove(handle, centre);
            } else if (which == "pressed") {
                QTest::mousePress(handle, Qt::LeftButton, {}, centre);
            } else if (which == "focus") {
                button->setFocus();
            } else if (which == "disabled") {
                button->setEnabled(false);
            } else if (which == "checked") {
                button->SetCheck(true);
            }
            row.push_back(window.grab().toImage());
            Save(row.back(), QStringLiteral("%1_%2").arg(QString::fromUtf8(skin.name), which));
            // Back to the normal state.
            if (which == "pressed") {
                QTest::mouseMove(handle, QPoint(1, 1));
                QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(1, 1));
            }
            QTest::mouseMove(handle, QPoint(1, 1));
            button->setEnabled(true);
            button->SetCheck(false);
        }
    }
    SaveSheet(button_rows, 3, QStringLiteral("buttons_all_states"));

    // Static texts in the styles the windows use.
    struct TextCase {
        const char* name;
        int height;
        QColor color;
        unsigned flags;
        const char* face;
        const char* text;
    };
    const TextCase texts[] = {
        {"heading", 26, QColor(0, 0, 51), 0, "DejaVu Sans", "Check for updates"},
        {"body", 18, QColor(76, 76, 76), 0, "DejaVu Sans",
         "Updates keep this computer safe & working well. Choose the ones you want and install them."},
        {"bold", 23, QColor(0, 0, 51), 0x01, "DejaVu Sans", "Downloading updates"},
        {"centred", 18, QColor(76, 76, 76), 0x20, "DejaVu Sans", "Name"},
        {"right", 18, QColor(76, 76, 76), 0x80, "DejaVu Sans", "1.50 MB"},
        {"styles", 18, QColor(28, 68, 156), 0x02 | 0x04, "DejaVu Sans", "Italic and underlined"},
        {"korean", 18, QColor(76, 76, 76), 0, "NanumGothic", "업데이트 확인"},
        {"missing_face", 18, QColor(76, 76, 76), 0, "No Such Face Anywhere", "Drawn with the default face"},
    };
    std::vector<std::vector<QImage>> text_rows;
    for (const TextCase& text : texts) {
        Backdrop window(LoadSkinBitmap(178), QPoint(0, 10), QSize(480, 60));
        auto* label = new CFontStatic(&window);
        label->setGeometry(10, 10, 460, 44);
        label->SetFontStyle(QString::fromUtf8(text.face), text.height, text.color, text.flags);
        label->setText(QString::fromUtf8(text.text));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        text_rows.push_back({window.grab().toImage()});
        Save(text_rows.back().front(), QStringLiteral("static_%1").arg(QString::fromUtf8(text.name)));
    }
    SaveSheet(text_rows, 1, QStringLiteral("statics_all_styles"));
}

// A small dialog put together from the skin and the controls, as the download dialog will look.
TEST_F(ControlPicturesTest, ASmallDialog) {
    Backdrop window(LoadSkinBitmap(178), QPoint(0, 0), QSize(500, 220));
    auto* heading = new CFontStatic(&window);
    heading->setGeometry(20, 20, 460, 40);
    heading->SetFontStyle(kFace, 23, QColor(0, 0, 51), 0x01);
    heading->setText(QStringLiteral("Downloading updates"));
    auto* status = new CFontStatic(&window);
    status->setGeometry(20, 50, 460, 40);
    status->SetFontStyle(kFace, 18, QColor(76, 76, 76), 0);
    status->setText(QStringLiteral("Security update for the system (3 of 7)"));
    auto* cancel = new CxSkinButton(SkinButtonKind::Push, &window);
    cancel->LoadSkinBitmaps(162, 158, 161, 159, 160, 163);
    cancel->move(393, 178);
    cancel->SetCaptionFace(kFace);
    cancel->setText(QStringLiteral("Cancel"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage shot = window.grab().toImage();
    {
        // The progress bar as the dialog paints it: track, left cap, fill, right cap.
        QPainter painter(&shot);
        painter.drawPixmap(20, 84, LoadSkinBitmap(179));
        painter.drawPixmap(23, 86, LoadSkinBitmap(181));
        const int fill = (450 / 7) * 3;
        painter.drawPixmap(QRect(25, 86, fill, 5), LoadSkinBitmap(180));
        painter.drawPixmap(25 + fill, 86, LoadSkinBitmap(182));
    }
    Save(shot, QStringLiteral("dialog_download"));
}

}  // namespace
