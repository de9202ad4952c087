#pragma once
// The date picker: a QDateEdit that behaves as a user of a date picker expects. Tab and
// Shift+Tab leave the control instead of walking its sections, Left and Right move between
// day, month and year, F4 or Alt+Down open the month calendar, aligned with its left edge, and
// Escape in the open calendar closes it with the date it had when it opened. Under the C or
// POSIX locale it takes pt_BR's, so the date is dd/MM/yyyy and digits set every part of it.
#include <QDateEdit>

namespace app {

class SeletorData : public QDateEdit
{
    Q_OBJECT
public:
    explicit SeletorData(QWidget *parent = nullptr);

    // The user's short date format, with any year shown in four digits: a two-digit year would
    // confine the picker to one century.
    static QString formatoDataCurta(const QLocale &locale);

    void abrirCalendario();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QDate m_dataAoAbrir;
};

} // namespace app
