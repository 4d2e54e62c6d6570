// Routes the engine's log into a log pane.
#pragma once

class LogPane;

// From now on every log message is appended to `log`.
void InstallLogSink(LogPane* log);
// Stops the messages reaching `log`, if they still do; later messages are
// dropped until another pane takes them.
void RemoveLogSink(LogPane* log);
