/*
 * Runs the heap setup first, then starts the timer so it also covers the application's
 * construction.
 */
#include "application.h"

#include "core/base/large_page_heap.h"

#include <QElapsedTimer>

int main(int argc, char *argv[])
{
    norvale::useLargePageHeap(argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    norvale::NorvaleApplication app(argc, argv);
    return norvale::runApplication(app, sinceStart);
}
