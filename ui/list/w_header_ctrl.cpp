#include "ui/list/w_header_ctrl.h"

#include <QFontMetrics>

namespace ui {
namespace {

// A usual header leaves this much room around its heading text.
constexpr int kHeaderPadding = 8;

}  // namespace

CWHeaderCtrl::CWHeaderCtrl(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    // It takes no input either: a click on the strip is the list's.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int CWHeaderCtrl::HeightFor(const QFont& font) {
    return (QFontMetrics(font).height() + kHeaderPadding) / 2;
}

void CWHeaderCtrl::paintEvent(QPaintEvent* /*event*/) {}

}  // namespace ui
