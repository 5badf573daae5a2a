#include "client/pages/history_page.h"

#include <QFontMetrics>
#include <QPainter>

#include "client/pages/history_page_model.h"
#include "client/pages/page_behaviour_colours.h"
#include "client/pages/page_behaviour_key_filter.h"
#include "client/pages/page_text.h"
#include "client/pages/update_list_panel.h"
#include "ui/controls/font_static.h"
#include "ui/controls/font_static_style.h"
#include "ui/list/w_header_ctrl.h"
#include "ui/list/w_list_ctrl.h"
#include "ui/text/message_contents.h"

namespace client {

namespace {

const QColor kHeadingColour(0, 0, 51);
const QColor kTextColour(76, 76, 76);
const QColor kFrameColour(214, 206, 226);
// The date columns' width less the list's text insets (6 pixels left, 2 right).
constexpr int kDateTextWidth = 80 - 8;
constexpr int kSmallestFontPixels = 10;

struct HistoryColumn {
    const char16_t* key;
    int width;
    QRect label;
    int label_id;
};
const HistoryColumn kColumns[] = {
    {u"STR_UPDATE_MSG02", 219, QRect(18, 65, 230, 20), 1085},
    {u"STR_UPDATE_MSG03", 80, QRect(246, 65, 82, 20), 1086},
    {u"STR_UPDATE_MSG04", 80, QRect(327, 65, 86, 20), 1087},
    {u"STR_UPDATE_MSG41", 80, QRect(412, 65, 103, 20), 1088},
};

// A rectangle given by its corners, right and bottom edges exclusive.
QRect Corners(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The list font, stepped down from the update list's until a whole date fits the narrower date columns.
QFont HistoryListFont(const QString& face) {
    QFont font = UpdateListFont(face);
    const QString widest_date = QStringLiteral("0000-00-00");
    while (font.pixelSize() > kSmallestFontPixels &&
           QFontMetrics(font).horizontalAdvance(widest_date) > kDateTextWidth) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

}  // namespace

CUpdateLogDlg::CUpdateLogDlg(const MessageContents& texts, QWidget* parent) : QWidget(parent), texts_(texts) {
    resize(kUpdatePageSize);
    ApplyWhiteControlColours(this);
    const QString face = ToQString(texts.GetUiFontName());
    MakePageText(this, 1032, QRect(18, 18, 490, 30), face, 26, kHeadingColour, 0,
                 ToQString(texts.LookupUiText(u"STR_UPDATE_MSG31")));
    list_ = new ui::CWListCtrl(this);
    list_->setObjectName(QStringLiteral("1009"));
    list_->setGeometry(30, 85, 468, 300);
    list_->setFont(HistoryListFont(face));
    list_->Header()->setEnabled(false);
    list_->SetupScrollbar();
    for (const HistoryColumn& column : kColumns) {
        MakePageText(this, column.label_id, column.label, face, 18, kTextColour, FontStaticStyle::kCentre,
                     ToQString(texts.LookupUiText(column.key)));
    }
    InstallPageKeyFilter(this);
}

void CUpdateLogDlg::FillHistoryList() {
    list_->DeleteAllItems();
    if (list_->GetColumnWidth(0) == 0) {
        for (int i = 0; i < 4; ++i) {
            list_->InsertColumn(i, std::u16string(texts_.LookupUiText(kColumns[i].key)), kColumns[i].width);
        }
    }
    list_->SetFullRowSelect(true);
    list_->SetRedraw(false);
    int row = 0;
    for (const HistoryRow& entry : ReadHistoryRows()) {
        list_->InsertItem(row, entry.name);
        list_->SetItemText(row, 1, entry.version);
        list_->SetItemText(row, 2, entry.date);
        list_->SetItemText(row, 3, entry.install_date);
        ++row;
    }
    list_->SetRedraw(true);
    update();
}

void CUpdateLogDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(QPen(kFrameColour, 1));
    painter.setBrush(WhiteControlBrush());
    for (const QRect& frame : {Corners(17, 65, 515, 386), Corners(17, 65, 247, 85), Corners(246, 65, 328, 85),
                               Corners(327, 65, 413, 85), Corners(412, 65, 515, 85)}) {
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
}

}  // namespace client
