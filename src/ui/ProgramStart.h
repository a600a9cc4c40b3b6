// What the program sets up before its window: the application's names, its
// style and the language manager, which brings Qt's own texts along.
#pragma once

class QApplication;

void PrepareApplication(QApplication &app);
