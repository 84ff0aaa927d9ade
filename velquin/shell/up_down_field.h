#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A read-only value field with a pair of up-down arrows, the control the settings panel and
// the mini settings bar are made of. The arrows report steps; the owner decides the value.
class UpDownField : public QWidget {
    Q_OBJECT
public:
    explicit UpDownField(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setEditable(bool editable);
    QLineEdit* edit() const { return m_edit; }
    QString text() const;

    // Step one arrow as a click would.
    void step(int delta) { emit stepped(delta); }

signals:
    void stepped(int delta); // +1 upper arrow, -1 lower arrow
    void released();         // an arrow let go

private:
    QLineEdit* m_edit;
};
