// Child process of the Windows file layer's tests: another program of the shop, which opens a
// table as most Windows programs do (QFile: sharing reading and writing) while we hold it.
//   file_io_child compartilhar FILE BYTES   reads FILE whole, appends BYTES to it, prints
//                                           the size it read; exit 1 with the reason when
//                                           it cannot open, read or write
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 || arguments.at(1) != QLatin1String("compartilhar")) {
        std::fprintf(stderr, "usage: file_io_child compartilhar FILE BYTES\n");
        return 2;
    }
    QFile file(arguments.at(2));
    if (!file.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray added = arguments.at(3).toLatin1();
    if (file.error() != QFile::NoError || file.write(added) != added.size() || !file.flush()) {
        std::fprintf(stderr, "cannot read or write: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(bytes.size()));
    return 0;
}
