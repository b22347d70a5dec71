// The form's writes and reads of single controls, carried out on the Qt
// widgets. Writes are made with signals blocked: only users raise events.
#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include "forms/text_tone.h"
#include "ui/qt/main_window.h"
#include "ui/qt/records_grid.h"
#include "ui/qt/utc_picker.h"

namespace orvana {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- texts, checks, visibility

void MainWindow::SetText(ControlId id, const std::string& text) {
  QObject* c = Control(id);
  if (c == this) setWindowTitle(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(c)) label->setText(Q(text));
  else if (auto* box = qobject_cast<QLineEdit*>(c)) box->setText(Q(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(c)) button->setText(Q(text));
  else if (auto* action = qobject_cast<QAction*>(c)) action->setText(Q(text));
}

std::string MainWindow::Text(ControlId id) {
  QObject* c = Control(id);
  if (c == this) return windowTitle().toStdString();
  if (auto* label = qobject_cast<QLabel*>(c)) return label->text().toStdString();
  if (auto* box = qobject_cast<QLineEdit*>(c)) return box->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(c)) return button->text().toStdString();
  if (auto* action = qobject_cast<QAction*>(c)) return action->text().toStdString();
  return {};
}

void MainWindow::SetTextTone(ControlId id, TextTone tone) {
  tones_[id] = tone;
  ShowTone(id, tone);
}

// The colours come from the window's palette, not the control's: a control
// already drawn in red would otherwise take its own red for the text colour.
void MainWindow::ShowTone(ControlId id, TextTone tone) {
  auto* w = Get<QWidget>(id);
  if (!w) return;
  if (tone == TextTone::Normal) {
    w->setStyleSheet(QString());
    return;
  }
  const QPalette& scheme = palette();
  const uint32_t red = FailureRed(scheme.color(QPalette::Window).rgb() & 0xFFFFFFu,
                                  scheme.color(QPalette::WindowText).rgb() & 0xFFFFFFu);
  w->setStyleSheet(QStringLiteral("color: #%1;").arg(red, 6, 16, QLatin1Char('0')));
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    for (const auto& [id, tone] : tones_) ShowTone(id, tone);
}

void MainWindow::SetChecked(ControlId id, bool checked) {
  if (auto* button = Get<QAbstractButton>(id)) {
    QSignalBlocker quiet(button);
    button->setChecked(checked);
  }
}

bool MainWindow::Checked(ControlId id) {
  auto* button = Get<QAbstractButton>(id);
  return button && button->isChecked();
}

void MainWindow::SetVisible(ControlId id, bool visible) {
  if (auto* w = Get<QWidget>(id)) w->setVisible(visible);
}

void MainWindow::SetEnabled(ControlId id, bool enabled) {
  if (auto* w = Get<QWidget>(id)) w->setEnabled(enabled);
  else if (auto* action = Get<QAction>(id)) action->setEnabled(enabled);
}

bool MainWindow::HasFocus(ControlId id) {
  auto* w = Get<QWidget>(id);
  return w && w->hasFocus();
}

bool MainWindow::IsModified(ControlId id) {
  auto* box = Get<QLineEdit>(id);
  return box && box->isModified();  // setText clears it
}

// ---- lists, grid, scroll bar, date

void MainWindow::SetItems(ControlId id, const std::vector<std::string>& items) {
  if (auto* box = Get<QComboBox>(id)) {
    QSignalBlocker quiet(box);
    box->clear();
    for (const auto& item : items) box->addItem(Q(item));
    box->setCurrentIndex(-1);
  }
}

void MainWindow::SetSelection(ControlId id, int index) {
  QObject* c = Control(id);
  QSignalBlocker quiet(c);
  if (auto* box = qobject_cast<QComboBox*>(c)) box->setCurrentIndex(index);
  else if (auto* tabs = qobject_cast<QTabWidget*>(c)) tabs->setCurrentIndex(index);
}

int MainWindow::Selection(ControlId id) {
  QObject* c = Control(id);
  if (auto* box = qobject_cast<QComboBox*>(c)) return box->currentIndex();
  if (auto* tabs = qobject_cast<QTabWidget*>(c)) return tabs->currentIndex();
  return -1;
}

void MainWindow::SetGridColumns(ControlId id, const std::vector<std::string>& headers) {
  auto* grid = Get<QTableWidget>(id);
  if (!grid) return;
  QStringList labels;
  for (const auto& h : headers) labels << Q(h);
  grid->setColumnCount(labels.size());
  grid->setHorizontalHeaderLabels(labels);
}

// A refresh writes into the grid as it stands: the user's cell, its column
// and the focus stay where they are, wherever the focus is.
void MainWindow::SetGridRows(ControlId id, const std::vector<std::vector<std::string>>& rows) {
  auto* grid = Get<RecordsGrid>(id);
  if (!grid) return;
  QSignalBlocker quiet(grid);
  grid->SetRows(rows);
}

void MainWindow::SetGridCurrentRow(ControlId id, int row) {
  auto* grid = Get<RecordsGrid>(id);
  if (!grid) return;
  QSignalBlocker quiet(grid);
  grid->SetCurrentRow(row);
}

int MainWindow::GridCurrentRow(ControlId id) {
  auto* grid = Get<QTableWidget>(id);
  return grid ? grid->currentRow() : -1;
}

void MainWindow::SetScrollRange(ControlId id, int minimum, int maximum) {
  if (auto* bar = Get<QScrollBar>(id)) {
    QSignalBlocker quiet(bar);
    bar->setRange(minimum, maximum);
  }
}

void MainWindow::SetScrollValue(ControlId id, int value) {
  if (auto* bar = Get<QScrollBar>(id)) {
    QSignalBlocker quiet(bar);
    bar->setValue(value);
  }
}

int MainWindow::ScrollValue(ControlId id) {
  auto* bar = Get<QScrollBar>(id);
  return bar ? bar->value() : 0;
}

// The picker's value is a UTC wall time and is held as one: read as local
// time it may not exist (the hour a daylight-saving switch skips), and Qt
// would refuse it and keep whatever the picker held before.
void MainWindow::SetDateTime(ControlId id, const DateTime& t) {
  if (auto* picker = Get<QDateTimeEdit>(id)) {
    QSignalBlocker quiet(picker);
    const QDateTime value = UtcDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // A value the picker cannot take leaves it without one, rather than
    // with the last value, which would be asked for instead.
    picker->setProperty(kPickerHoldsNoValue, !value.isValid());
    if (value.isValid()) picker->setDateTime(value);
  }
}

DateTime MainWindow::GetDateTime(ControlId id) {
  DateTime d{0, 0, 0, 0, 0, 0};  // no valid value
  if (auto* picker = Get<QDateTimeEdit>(id)) {
    if (picker->property(kPickerHoldsNoValue).toBool()) return d;
    const QDateTime t = picker->dateTime().toUTC();
    if (!t.isValid()) return d;
    d = DateTime{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                 t.time().second()};
  }
  return d;
}

}  // namespace orvana
