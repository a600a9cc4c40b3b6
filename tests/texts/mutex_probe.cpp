// A second program start for the single-instance tests: takes the guard
// named on the command line, prints "first" or "second", then holds it
// until its standard input closes (or it is killed).
#include "MutexLib.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool first = TMutexClass::Current().InitMutex(QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", first ? "first" : "second");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    TSingletonRegister::FreeAll();
    return 0;
}
