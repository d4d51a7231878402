// The rules of the wizard pages and dialogs, free of widgets so that they are tested without windows.
