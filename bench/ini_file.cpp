// Reads the four settings from a Tarvolin.ini of 20,000 and of 40,000 keys the way the program
// does (one whole read of the file per value, as the private-profile reader works), against
// QSettings reading the same four values from the same file, and prints the times, the ratio to
// the peer and how the time grows from one size to the other (2x is linear; a lookup per earlier
// key made it 4x, and 15 s at 20,000 keys).
#include "engine/ini_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const Keys[] = { "Tipo", "SenhaBD", "Caminho", "SenhaCriptografada" };

QString writeSettings(const QTemporaryDir &dir, int keys)
{
    QByteArray bytes = "[BDados]\r\n";
    for (int i = 0; i < keys - 4; ++i)
        bytes += "Extra" + QByteArray::number(i) + "=valor " + QByteArray::number(i) + "\r\n";
    bytes += "Tipo=Standard\r\nSenhaBD=Sim\r\nCaminho=/srv/dados\r\nSenhaCriptografada=Vazio\r\n";
    const QString path = dir.filePath(QStringLiteral("Tarvolin-%1.ini").arg(keys));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

qint64 ours(const QString &path, int *found)
{
    QElapsedTimer timer;
    timer.start();
    for (const char *key : Keys) {
        const auto value
            = engine::IniFile::load(path, engine::IniFile::Quotes::Stripped).value("BDados", key);
        *found += value.has_value();
    }
    return timer.nsecsElapsed();
}

qint64 peer(const QString &path, int *found)
{
    QElapsedTimer timer;
    timer.start();
    for (const char *key : Keys) {
        QSettings settings(path, QSettings::IniFormat);
        *found += settings.contains(QStringLiteral("BDados/") + QLatin1String(key));
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qint64 oursAt[2] = {};
    int index = 0;
    for (const int keys : { 20000, 40000 }) {
        const QString path = writeSettings(dir, keys);
        int foundOurs = 0;
        int foundPeer = 0;
        const qint64 a = ours(path, &foundOurs);
        const qint64 b = peer(path, &foundPeer);
        oursAt[index++] = a;
        std::printf("settings file, %d keys, 4 values: ours %.4f s, QSettings %.4f s, "
                    "QSettings/ours %.2fx; found %d / %d\n",
            keys, a / 1e9, b / 1e9, double(b) / double(a), foundOurs, foundPeer);
    }
    std::printf("settings file, growth from 20,000 to 40,000 keys: ours %.2fx (2x is linear)\n",
        double(oursAt[1]) / double(oursAt[0]));
    return 0;
}
