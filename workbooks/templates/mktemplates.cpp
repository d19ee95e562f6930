// Writes the book templates into a program folder's Template/ at build time.
#include "workbooks/templates/BookTemplates.h"

#include "foundation/platform/Errors.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    // Exactly two arguments are expected, the folder that receives the templates and the stamp
    // file; anything else exits with code 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: mktemplates <Template folder> <stamp file>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; the result is not checked.
    QDir().mkpath(folder);
    try {
        for (const auto& t : tsubomi::templates::allTemplates()) {
            auto book = t.make();
            book->saveAs(folder + u'/' + t.fileName, t.isTemplate);
        }
    } catch (const tsubomi::TsubomiError& e) {
        // A TsubomiError from any template ends the run with code 1, before the stamp is written.
        std::fprintf(stderr, "mktemplates: %s\n", e.what());
        return 1;
    }
    // The empty stamp file is created only after every template was saved, so its presence marks a
    // completed run.
    QFile stamp(QString::fromLocal8Bit(argv[2]));
    stamp.open(QIODevice::WriteOnly);
    return 0;
}
