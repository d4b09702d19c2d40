// The yardstick for the checker's start-up: the checker's own window written
// straight in Qt 6, as a program without the framework, its plug-ins and its
// drop check would show it: the same title, size, menu bar, text area, icon,
// label and arrow, with the same fonts, colours and captions.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QWidget>

namespace {

// The outcome icon, drawn at its place as the checker draws it.
class IconCanvas : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).paint(&painter, QRect(0, 0, 32, 32));
  }
};

// The small arrow that steps from mark to mark.
class Arrow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &option, &painter, this);
  }
};

QFont sized(QFont font, int points) {
  font.setPointSize(points);
  return font;
}

void setColour(QWidget& widget, QPalette::ColorRole role, QRgb rgb) {
  QPalette palette = widget.palette();
  palette.setColor(role, QColor(rgb));
  widget.setPalette(palette);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  QMainWindow window;
  window.setWindowTitle("Quelba Checker");
  window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  QMenu* file = window.menuBar()->addMenu("File");
  file->addAction("Close", QKeySequence(Qt::CTRL | Qt::Key_W), &window, &QWidget::close);
  file->addAction("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), &application, &QApplication::quit);
  window.menuBar()->addMenu("Help");

  auto* contents = new QWidget;
  contents->setMinimumSize(400, 130);
  contents->setAutoFillBackground(true);
  setColour(*contents, QPalette::Window, 0xFFFFFF);
  window.setCentralWidget(contents);

  auto* text = new QTextEdit(contents);
  text->setGeometry(10, 54, 495, 54);
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setFont(sized(text->font(), 18));
  setColour(*text, QPalette::Text, 0x7F7F7F);
  setColour(*text, QPalette::Base, 0xFFFFFF);
  text->setAcceptDrops(false);
  text->viewport()->setAcceptDrops(false);

  auto* icon = new IconCanvas(contents);
  icon->setGeometry(10, 9, 32, 32);

  auto* label = new QLabel(QString::fromUtf8("ドラッグ＆ドロップしてください。"), contents);
  label->setGeometry(49, 9, 446, 32);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  label->setFont(sized(label->font(), 13));
  setColour(*label, QPalette::WindowText, 0x3C407D);

  auto* arrow = new Arrow(contents);
  arrow->setGeometry(501, 8, 10, 10);
  arrow->setToolTip(QString::fromUtf8("ぬむれ文字選択"));

  window.setAcceptDrops(true);
  window.resize(515, 130 + window.menuBar()->sizeHint().height());
  window.show();
  return application.exec();
}
