#pragma once
// The machine's services, handed out one by one: handles and the files open on
// them, paths, folders, message boxes, drives, settings and version, the process
// and its events.
// Everything above this layer reaches the machine only through here; the file
// pickers, which need a window, are added by widgets/ScreenPlatform.h.

#include "Dialogs.h"
#include "Disks.h"
#include "Files.h"
#include "Folders.h"
#include "Handles.h"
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

    Handles& handles() const { return *handles_; }
    Files& files() const { return *files_; }
    Paths& paths() const { return *paths_; }
    Folders& folders() const { return *folders_; }
    Dialogs& dialogs() const { return *dialogs_; }
    Disks& disks() const { return *disks_; }
    Settings& settings() const { return *settings_; }
    Process& process() const { return *process_; }
    Events& events() const { return *events_; }

protected:
    // The holder owns the services; they only need to outlive it.
    Platform(Handles& handles, Files& files, Paths& paths, Folders& folders, Dialogs& dialogs, Disks& disks,
             Settings& settings, Process& process, Events& events)
        : handles_(&handles),
          files_(&files),
          paths_(&paths),
          folders_(&folders),
          dialogs_(&dialogs),
          disks_(&disks),
          settings_(&settings),
          process_(&process),
          events_(&events)
    {
    }
    // One service replaced by the holder's own (a test's, a benchmark's).
    // Handles and the files open on them share one table: they are replaced together.
    void use(Handles& handles, Files& files)
    {
        handles_ = &handles;
        files_ = &files;
    }
    void use(Paths& paths) { paths_ = &paths; }
    void use(Folders& folders) { folders_ = &folders; }
    void use(Dialogs& dialogs) { dialogs_ = &dialogs; }
    void use(Disks& disks) { disks_ = &disks; }
    void use(Settings& settings) { settings_ = &settings; }
    void use(Process& process) { process_ = &process; }
    void use(Events& events) { events_ = &events; }

private:
    Handles* handles_;
    Files* files_;
    Paths* paths_;
    Folders* folders_;
    Dialogs* dialogs_;
    Disks* disks_;
    Settings* settings_;
    Process* process_;
    Events* events_;
};

}  // namespace divaro
