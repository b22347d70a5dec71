#pragma once
// The week picker holds UTC wall times. As local time such a value can fall
// into the hour a daylight-saving switch skips, which Qt refuses.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace orvana {

// Set on the picker while it holds no valid value (one it could not take).
inline constexpr const char* kPickerHoldsNoValue = "holdsNoValidValue";

inline QDateTime UtcDateTime(const QDate& date, const QTime& time) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  return QDateTime(date, time, QTimeZone::utc());
#else
  return QDateTime(date, time, Qt::UTC);
#endif
}

}  // namespace orvana
