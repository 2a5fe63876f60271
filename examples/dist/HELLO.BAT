@echo off
echo Hello from the HELLO distribution!
