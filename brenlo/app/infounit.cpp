#include "infounit.h"

TInfoForm::TInfoForm(QWidget *parent) : QDialog(parent, Qt::Tool) {
    setWindowTitle(QStringLiteral("InfoForm"));
    setFixedSize(237, 85);
    QFont f = font();
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    setFont(f);
    const int tops[4] = {8, 27, 46, 65};
    const char *texts[4] = {"111111111111111111", "222222222222222222", "333333333333333333", "444444444444444444"};
    for (int i = 0; i < 4; ++i) {
        lines_[size_t(i)] = new QLabel(QString::fromLatin1(texts[i]), this);
        lines_[size_t(i)]->setGeometry(8, tops[i], 219, 13);
    }
}

void TInfoForm::Refresh(const QString &version, const QString &iniFileName, const QString &linkStatus,
                        const QString &controlStatus) {
    setWindowTitle(QStringLiteral("Orvanta Brenlo Information"));
    lines_[0]->setText(version);
    lines_[1]->setText(iniFileName);
    lines_[2]->setText(linkStatus);
    lines_[3]->setText(controlStatus);
}
