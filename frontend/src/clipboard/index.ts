export * from './clipboard_port';
export * from './clipboard_service';
