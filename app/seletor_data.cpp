#include "app/seletor_data.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace app {

SeletorData::SeletorData(QWidget *parent) : QDateEdit(parent)
{
    // The C and POSIX locales name no country: their short format ("4 Jan 2027") takes no
    // digits for the month. The users are Brazilian, so the picker then reads and shows dates
    // as under pt_BR.
    if (locale().language() == QLocale::C)
        setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setCalendarPopup(true);
    setDisplayFormat(formatoDataCurta(locale()));
    clearMinimumDate();
    clearMaximumDate();
    // The calendar sets the date as its selection moves, so Escape alone would keep the day
    // the user only passed over: the date from when it opened is put back.
    QCalendarWidget *calendario = calendarWidget();
    calendario->window()->installEventFilter(this);
    calendario->installEventFilter(this);
    for (QWidget *parte : calendario->findChildren<QWidget *>())
        parte->installEventFilter(this);
}

bool SeletorData::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *janelaCalendario = calendarWidget()->window();
    if (watched == janelaCalendario && event->type() == QEvent::Show) {
        m_dataAoAbrir = date();
    } else if (watched != janelaCalendario && event->type() == QEvent::KeyPress) {
        const auto *tecla = static_cast<QKeyEvent *>(event);
        if (tecla->key() == Qt::Key_Escape
            && (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            janelaCalendario->close();
            setDate(m_dataAoAbrir);
            return true;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

QString SeletorData::formatoDataCurta(const QLocale &locale)
{
    QString formato = locale.dateFormat(QLocale::ShortFormat);
    formato.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return formato;
}

void SeletorData::abrirCalendario()
{
    // QDateEdit opens its calendar only from a press on its arrow; press it where the style
    // draws it, so the calendar opens as a click would open it.
    QStyleOptionComboBox opcao;
    opcao.initFrom(this);
    opcao.editable = true;
    opcao.subControls = QStyle::SC_All;
    const QRect seta
        = style()->subControlRect(QStyle::CC_ComboBox, &opcao, QStyle::SC_ComboBoxArrow, this);
    const QPointF ponto = seta.center();
    const QPointF global = mapToGlobal(ponto);
    QMouseEvent pressao(
        QEvent::MouseButtonPress, ponto, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(this, &pressao);
    QMouseEvent soltura(
        QEvent::MouseButtonRelease, ponto, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(this, &soltura);
}

bool SeletorData::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *tecla = static_cast<QKeyEvent *>(event);
        const bool semCtrlAlt = !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (semCtrlAlt && (tecla->key() == Qt::Key_Tab || tecla->key() == Qt::Key_Backtab)) {
            const bool avancar
                = tecla->key() == Qt::Key_Tab && !(tecla->modifiers() & Qt::ShiftModifier);
            QWidget::focusNextPrevChild(avancar);
            return true;
        }
    }
    return QDateEdit::event(event);
}

void SeletorData::keyPressEvent(QKeyEvent *event)
{
    const auto modificadores = event->modifiers() & ~Qt::KeypadModifier;
    const bool abrir = (event->key() == Qt::Key_F4 && modificadores == Qt::NoModifier)
        || ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)
            && modificadores == Qt::AltModifier);
    if (abrir) {
        abrirCalendario();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && modificadores == Qt::NoModifier && sectionCount() > 0) {
        int secao = currentSectionIndex() + (event->key() == Qt::Key_Right ? 1 : -1);
        secao = qBound(0, secao, sectionCount() - 1);
        setSelectedSection(sectionAt(secao));
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool SeletorData::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

} // namespace app
