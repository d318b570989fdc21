#pragma once
// The machine's services, handed out one by one: files on handles, paths,
// message boxes, drives, settings and version, the process and its events.
// Everything above this layer reaches the machine only through here; the file
// pickers, which need a window, are added by widgets/ScreenPlatform.h.

#include "Dialogs.h"
#include "Disks.h"
#include "Files.h"
#include "Paths.h"
#include "Process.h"
#include "RunError.h"
#include "Settings.h"

namespace divaro {

class Platform {
public:
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform() = default;

    Files& files() const { return *files_; }
    Paths& paths() const { return *paths_; }
    Dialogs& dialogs() const { return *dialogs_; }
    Disks& disks() const { return *disks_; }
    Settings& settings() const { return *settings_; }
    Process& process() const { return *process_; }
    Events& events() const { return *events_; }

protected:
    // The holder owns the services; they only need to outlive it.
    Platform(Files& files, Paths& paths, Dialogs& dialogs, Disks& disks, Settings& settings, Process& process,
             Events& events)
        : files_(&files),
          paths_(&paths),
          dialogs_(&dialogs),
          disks_(&disks),
          settings_(&settings),
          process_(&process),
          events_(&events)
    {
    }
    // One service replaced by the holder's own (a test's, a benchmark's).
    void use(Files& files) { files_ = &files; }
    void use(Paths& paths) { paths_ = &paths; }
    void use(Dialogs& dialogs) { dialogs_ = &dialogs; }
    void use(Disks& disks) { disks_ = &disks; }
    void use(Settings& settings) { settings_ = &settings; }
    void use(Process& process) { process_ = &process; }
    void use(Events& events) { events_ = &events; }

private:
    Files* files_;
    Paths* paths_;
    Dialogs* dialogs_;
    Disks* disks_;
    Settings* settings_;
    Process* process_;
    Events* events_;
};

}  // namespace divaro
